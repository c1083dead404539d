#pragma once
// Zero-filled memory for bitmap pixels. Large blocks come straight from the kernel
// already zeroed, so asking for zeroed memory costs nothing extra.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace maskpair {

// Gives a block back the way allocateZeroed took it.
struct ZeroedMemoryRelease {
  std::size_t mappedBytes = 0;  // 0: from the heap; else the length of its own mapping
  void operator()(void* block) const noexcept;
};

using ZeroedMemory = std::unique_ptr<std::uint8_t[], ZeroedMemoryRelease>;

// A zero-filled block of `bytes` bytes (at least one, so that it is never null when
// it succeeds), or null when the memory cannot be had.
ZeroedMemory allocateZeroed(std::size_t bytes) noexcept;

}  // namespace maskpair
