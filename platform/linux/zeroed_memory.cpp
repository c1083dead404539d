#include "platform/zeroed_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/address_sanitizer.h"

namespace maskpair {
namespace {

// From this size on a block gets a mapping of its own in huge pages where the kernel
// has them: a picture's bitmap is written once from end to end, and one fault per
// 2 MiB instead of per 4 KiB takes a good part of the time that writing costs.
// Under AddressSanitizer every block stays on the heap, where overruns are caught.
constexpr std::size_t kOwnMappingBytes = kUnderAddressSanitizer ? SIZE_MAX : std::size_t{4} << 20;
// From this size on a block would be a mapping of the heap's own (see the mmap
// threshold in process_setup.cpp), mapped, faulted in and unmapped for every picture:
// up to kOwnMappingBytes it is a mapping of ours instead, kept when freed.
constexpr std::size_t kKeptFromBytes = std::size_t{128} << 10;
// Kept blocks are sized in these steps, so that a picture a little larger than the
// last still finds one.
constexpr std::size_t kKeptStepBytes = std::size_t{64} << 10;
// At most this much is kept, held by no picture.
constexpr std::uint64_t kKeptAtMostBytes = std::uint64_t{64} << 20;

constexpr std::uintptr_t kPageBytes = 4096;

struct KeptBlock {
  void* mapping;
  std::size_t length;
};

// Any thread frees a bitmap (the one that wrote it); any worker takes one.
std::mutex gKeptMutex;
std::vector<KeptBlock> gKept;              // guarded by gKeptMutex
std::atomic<std::uint64_t> gKeptBytes{0};  // changed with gKeptMutex held; read without

// A kept mapping of at least `length` bytes, the smallest there is; none: nullptr.
void* takeKept(std::size_t length, std::size_t& keptLength) {
  const std::lock_guard<std::mutex> lock(gKeptMutex);
  std::size_t best = gKept.size();
  for (std::size_t i = 0; i < gKept.size(); ++i) {
    if (gKept[i].length >= length && (best == gKept.size() || gKept[i].length < gKept[best].length)) best = i;
  }
  if (best == gKept.size()) return nullptr;
  const KeptBlock block = gKept[best];
  gKept[best] = gKept.back();
  gKept.pop_back();
  gKeptBytes.fetch_sub(block.length);
  keptLength = block.length;
  return block.mapping;
}

void keep(void* mapping, std::size_t length) {
  {
    const std::lock_guard<std::mutex> lock(gKeptMutex);
    if (gKeptBytes.load() + length <= kKeptAtMostBytes) {
      gKept.push_back({mapping, length});
      gKeptBytes.fetch_add(length);
      return;
    }
  }
  ::munmap(mapping, length);
}

void* mapAnonymous(std::size_t length) {
  void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : mapping;
}

// A block of `bytes` in a mapping of our own, starting `lead` bytes past a page
// boundary: with `kept`, one of the size steps, taken over from an earlier picture
// where one is kept, and kept again when freed.
ZeroedMemory mappedBlock(std::size_t bytes, std::size_t lead, bool kept) {
  std::size_t length = lead + bytes;
  if (kept) {
    length = (length + kKeptStepBytes - 1) / kKeptStepBytes * kKeptStepBytes;
    std::size_t keptLength = 0;
    if (void* mapping = takeKept(length, keptLength)) {
      // Its last picture's pixels must never show through this one's.
      std::memset(static_cast<std::uint8_t*>(mapping) + lead, 0, bytes);
      return ZeroedMemory(static_cast<std::uint8_t*>(mapping) + lead, ZeroedMemoryRelease{keptLength, true});
    }
  }
  void* mapping = mapAnonymous(length);
  if (mapping == nullptr && keptPixelBytes() != 0) {
    // The room may be in what is kept.
    releaseKeptPixels();
    mapping = mapAnonymous(length);
  }
  if (mapping == nullptr) return ZeroedMemory(nullptr, ZeroedMemoryRelease{});
  // Only advice: without huge pages the block is the same, in small pages.
  if (!kept) (void)::madvise(mapping, length, MADV_HUGEPAGE);
  return ZeroedMemory(static_cast<std::uint8_t*>(mapping) + lead, ZeroedMemoryRelease{length, kept});
}

}  // namespace

void ZeroedMemoryRelease::operator()(void* block) const noexcept {
  if (systemHandle != 0) {
    // The mapping starts at the page boundary before the block.
    const std::uintptr_t lead = reinterpret_cast<std::uintptr_t>(block) % kPageBytes;
    void* mapping = static_cast<std::uint8_t*>(block) - lead;
    if (kept) {
      keep(mapping, systemHandle);
    } else {
      ::munmap(mapping, systemHandle);
    }
  } else {
    std::free(block);
  }
}

ZeroedMemory allocatePixels(const std::uint8_t* /*bitmapInfo*/, std::size_t bytes,
                            std::size_t fileOffset) noexcept {
  const std::size_t lead = fileOffset % kPageBytes;
  if (bytes >= kOwnMappingBytes) return mappedBlock(bytes, lead, false);
  if (bytes >= kKeptFromBytes && !kUnderAddressSanitizer) return mappedBlock(bytes, lead, true);
  return ZeroedMemory(static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

std::uint64_t keptPixelBytes() noexcept {
  return gKeptBytes.load();
}

void releaseKeptPixels() noexcept {
  std::vector<KeptBlock> blocks;
  {
    const std::lock_guard<std::mutex> lock(gKeptMutex);
    blocks.swap(gKept);
    gKeptBytes.store(0);
  }
  for (const KeptBlock& block : blocks) ::munmap(block.mapping, block.length);
}

}  // namespace maskpair
