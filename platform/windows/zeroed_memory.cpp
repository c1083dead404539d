#include "platform/zeroed_memory.h"

#include <windows.h>

#include <cstdlib>

namespace maskpair {

void ZeroedMemoryRelease::operator()(void* block) const noexcept {
  if (systemHandle != 0) {
    // Frees the bitmap together with its pixel memory.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored as an integer
    ::DeleteObject(reinterpret_cast<HBITMAP>(systemHandle));
  } else {
    std::free(block);
  }
}

ZeroedMemory allocatePixels(const std::uint8_t* bitmapInfo, std::size_t bytes,
                            std::size_t /*fileOffset*/) noexcept {
  // GDI makes no bitmap without pixels; a zero-sized one needs no memory of GDI's.
  if (bytes == 0) return ZeroedMemory(static_cast<std::uint8_t*>(std::calloc(1, 1)));
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(bitmapInfo),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    return ZeroedMemory(nullptr, ZeroedMemoryRelease{});
  }
  return ZeroedMemory(static_cast<std::uint8_t*>(bits),
                      ZeroedMemoryRelease{reinterpret_cast<std::uintptr_t>(bitmap)});
}

// GDI makes each bitmap's pixels: none are kept.
std::uint64_t keptPixelBytes() noexcept {
  return 0;
}

void releaseKeptPixels() noexcept {}

}  // namespace maskpair
