#pragma once
// The hash that tells a file's bytes apart from others: XXH3 with 64 bits, fed in
// pieces as they are read. xxHash is used as a header alone.

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace maskpair {

class ContentHash {
 public:
  ContentHash() : state_(XXH3_createState()) {
    if (state_ != nullptr) XXH3_64bits_reset(state_);
  }
  ~ContentHash() { XXH3_freeState(state_); }
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  bool ready() const { return state_ != nullptr; }
  void add(const void* bytes, std::size_t size) { XXH3_64bits_update(state_, bytes, size); }
  std::uint64_t value() const { return XXH3_64bits_digest(state_); }

 private:
  XXH3_state_t* state_;
};

}  // namespace maskpair
