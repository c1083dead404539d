#pragma once
// One device-independent bitmap in memory, and its writer in BMP form.
//
// The headers are held field by field in the form they take in a BMP file; the
// pixel memory is zero-filled and laid out as the header describes: bottom-up rows
// of ((width * bitCount + 31) / 32) * 4 bytes. Users read the fields directly.

#include <cstdint>
#include <memory>

#include "platform/file_output.h"
#include "platform/output_folder.h"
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

  // Writes the bitmap as a BMP file named fileName in `folder`: file header, info
  // header, pixel memory. The header fields it sets keep their values afterwards. A
  // file is either written whole or left as it was; the ticket, on its way in
  // `inFlight`, says which once the file has its name. The bitmap may be released or
  // made again as soon as this returns.
  OutputTicket save(const char* fileName, const OutputFolder& folder, OutputsInFlight& inFlight);

  // Starts saving the bitmap as fileName in `folder` while its pixel memory is still
  // being filled from the top row down, so that the device takes the finished end of
  // the file (the picture's top rows) while the rest is made; save then writes the
  // rest. False when the file cannot be started so, and save writes it whole as usual.
  bool startSave(const char* fileName, const OutputFolder& folder) noexcept;
  bool saving() const { return stream_ != nullptr && stream_->started(); }

  // Memory rows `row` and up (the picture's rows above it) hold their final pixels:
  // whatever of them is not yet written goes out, in stretches of at least
  // kSaveStretchBytes. Nothing unless a save was started.
  void rowsFinalFrom(std::int32_t row) noexcept;
  static constexpr std::int64_t kSaveStretchBytes = std::int64_t{4} << 20;

  // The 54 header bytes exactly as save writes them.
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
  std::unique_ptr<OutputStream> stream_;  // a save started while the pixels are filled
  std::int64_t unwrittenEnd_ = 0;         // file bytes from here on are written
};

}  // namespace maskpair
