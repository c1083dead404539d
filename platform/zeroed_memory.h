#pragma once
// Zero-filled memory for bitmap pixels, from the system's own source of it: on Linux
// large blocks come straight from the kernel already zeroed, so asking for zeroed
// memory costs nothing extra; on Windows the graphics layer makes it for the bitmap.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace maskpair {

// Gives a block back the way allocatePixels took it.
struct ZeroedMemoryRelease {
  // 0: from the heap; otherwise what the system needs to take the block back (the
  // length of its own mapping on Linux, the bitmap's handle on Windows).
  std::uintptr_t systemHandle = 0;
  // Linux: the mapping is kept when freed, for the next picture (see keptPixelBytes).
  bool kept = false;
  void operator()(void* block) const noexcept;
};

using ZeroedMemory = std::unique_ptr<std::uint8_t[], ZeroedMemoryRelease>;

// The zero-filled pixel memory, `bytes` bytes (at least one, so that it is never null
// when it succeeds), of the bitmap that `bitmapInfo` describes: its info header
// followed by its colour table, as they stand in a BMP file. `fileOffset` is where
// the pixels start in the bitmap's file: where the system can, a large block starts
// as far past a page boundary, so that whole pages of the file can go to the device
// straight from it. Null when the memory cannot be had.
ZeroedMemory allocatePixels(const std::uint8_t* bitmapInfo, std::size_t bytes,
                            std::size_t fileOffset) noexcept;

// Blocks of a middle size (too large for the heap to keep, too small for huge pages:
// a sprite's bitmap) are kept when freed, up to a bound, and the next picture's block
// comes from them, cleared, with no page to be faulted in again. Returns how many bytes
// are kept, held by no picture; on Windows none.
std::uint64_t keptPixelBytes() noexcept;
// Gives every block kept back to the system: at the end of a batch, and when a
// picture needs the room.
void releaseKeptPixels() noexcept;

}  // namespace maskpair
