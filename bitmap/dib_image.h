#pragma once
// One device-independent bitmap in memory, and its writer in BMP form.
//
// The headers are held field by field in the form they take in a BMP file; the
// pixel memory is zero-filled and laid out as the header describes: bottom-up rows
// of ((width * bitCount + 31) / 32) * 4 bytes. Users read the fields directly.

#include <cstdint>
#include <memory>

#include "platform/zeroed_memory.h"

namespace maskpair {

inline constexpr std::uint32_t kFileHeaderBytes = 14;
inline constexpr std::uint32_t kInfoHeaderBytes = 40;
inline constexpr std::uint32_t kBmpHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;  // 54
inline constexpr std::uint16_t kBmpSignature = 0x4D42;                                 // "BM"
inline constexpr std::uint32_t kBiRgb = 0;

struct BitmapFileHeader {
  std::uint16_t bfType = 0;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;
};

struct BitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Bytes in one row of pixel memory: the row's bits made up to whole 32-bit words.
// Computed wide, so that it is exact for every width and bit count.
constexpr std::int64_t dibRowStride(std::int64_t width, std::int64_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

class DibImage {
 public:
  DibImage() = default;
  ~DibImage() = default;  // the members release the header block and the pixel memory
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Makes a bitmap of width x height pixels at bitCount bits per pixel, bottom-up,
  // with zero-filled pixel memory, releasing the one held before. Returns 1 when the
  // bitmap was made. Returns 0, leaving the object empty (infoBlock null, pixels
  // null), when the memory cannot be had, when bitCount is not one of 16, 24 or 32
  // (palette bitmaps are never made), when width or height is negative, or when a
  // row's bits or the pixel memory would not fit a signed 32-bit count.
  int create(std::int32_t width, std::int32_t height, std::int32_t bitCount);

  // Sets the file header (and the info header fields a BMP file gives) for the
  // bitmap as it is now; they keep their values afterwards. Returns the bytes of the
  // pixel array, which follow the 54 header bytes in the file.
  std::uint32_t prepareFileHeaders();

  // The 54 header bytes of the BMP file, as the headers stand.
  void encodeHeaders(std::uint8_t* out) const;

  BitmapFileHeader fileHeader;
  BitmapInfoHeader infoHeader;
  std::unique_ptr<std::uint8_t[]> infoBlock;  // the info header's copy; null when empty
  std::uint8_t* pixels = nullptr;             // first byte of the pixel memory
  ZeroedMemory bitmap;                        // owns the pixel memory
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t imageSize = 0;  // row stride * height

 private:
  void release();
};

}  // namespace maskpair
