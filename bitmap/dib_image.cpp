#include "bitmap/dib_image.h"

#include <cstring>
#include <limits>
#include <new>

namespace maskpair {
namespace {

constexpr std::int64_t kMaxSigned32 = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kRgbQuadBytes = 4;
constexpr std::uint32_t kMaxColorCount = 256;

void storeLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void storeLe32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

// -1 for a bit count we do not make.
std::int32_t colorCountFor(std::int32_t bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    case 24:
    case 32: return 0;
    default: return -1;
  }
}

void encodeInfoHeader(const BitmapInfoHeader& h, std::uint8_t* out) {
  storeLe32(&out[0], h.biSize);                                        // 14 biSize
  storeLe32(&out[4], static_cast<std::uint32_t>(h.biWidth));           // 18 biWidth
  storeLe32(&out[8], static_cast<std::uint32_t>(h.biHeight));          // 22 biHeight
  storeLe16(&out[12], h.biPlanes);                                     // 26 biPlanes
  storeLe16(&out[14], h.biBitCount);                                   // 28 biBitCount
  storeLe32(&out[16], h.biCompression);                                // 30 biCompression
  storeLe32(&out[20], h.biSizeImage);                                  // 34 biSizeImage
  storeLe32(&out[24], static_cast<std::uint32_t>(h.biXPelsPerMeter));  // 38
  storeLe32(&out[28], static_cast<std::uint32_t>(h.biYPelsPerMeter));  // 42
  storeLe32(&out[32], h.biClrUsed);                                    // 46 biClrUsed
  storeLe32(&out[36], h.biClrImportant);                               // 50 biClrImportant
}

}  // namespace

void DibImage::release() {
  bitmap.reset();
  pixels = nullptr;
  infoBlock.reset();
  colorTable = nullptr;
}

int DibImage::create(std::int32_t newWidth, std::int32_t newHeight, std::int32_t bitCount) {
  release();

  const std::int32_t colors = colorCountFor(bitCount);
  if (colors < 0 || newWidth < 0 || newHeight < 0) return 0;
  if (static_cast<std::int64_t>(newWidth) * bitCount + 31 > kMaxSigned32) return 0;
  const std::int64_t bytes = dibRowStride(newWidth, bitCount) * newHeight;
  if (bytes > kMaxSigned32) return 0;

  infoHeader.biSize = kInfoHeaderBytes;
  infoHeader.biPlanes = 1;
  infoHeader.biBitCount = static_cast<std::uint16_t>(bitCount);
  infoHeader.biCompression = kBiRgb;
  infoHeader.biXPelsPerMeter = 0;
  infoHeader.biYPelsPerMeter = 0;
  colorCount = colors;
  imageSize = static_cast<std::int32_t>(bytes);
  infoHeader.biSizeImage = static_cast<std::uint32_t>(imageSize);
  infoHeader.biWidth = width = newWidth;
  infoHeader.biHeight = height = newHeight;
  infoHeader.biClrUsed = 0;
  infoHeader.biClrImportant = 0;

  // The colour table of a palette bitmap starts out black; nothing here draws with it.
  const std::size_t blockBytes = kInfoHeaderBytes + kRgbQuadBytes * static_cast<std::size_t>(colors);
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[blockBytes]());
  if (!block) return 0;
  encodeInfoHeader(infoHeader, block.get());  // the pixel memory is made from this description
  ZeroedMemory memory = allocatePixels(block.get(), static_cast<std::size_t>(imageSize));
  if (!memory) return 0;

  infoBlock = std::move(block);
  colorTable = infoBlock.get() + infoHeader.biSize;
  bitmap = std::move(memory);
  pixels = bitmap.get();
  return 1;
}

void DibImage::encodeHeaders(std::uint8_t* out) const {
  storeLe16(&out[0], fileHeader.bfType);       // 0 bfType
  storeLe32(&out[2], fileHeader.bfSize);       // 2 bfSize
  storeLe16(&out[6], fileHeader.bfReserved1);  // 6 bfReserved1
  storeLe16(&out[8], fileHeader.bfReserved2);  // 8 bfReserved2
  storeLe32(&out[10], fileHeader.bfOffBits);   // 10 bfOffBits
  encodeInfoHeader(infoHeader, &out[kFileHeaderBytes]);
  if (colorCount > 0 && colorTable != nullptr) {
    std::memcpy(&out[kBmpHeaderBytes], colorTable, kRgbQuadBytes * static_cast<std::size_t>(colorCount));
  }
}

FileWriteOutcome DibImage::save(const char* fileName) {
  return save(fileName, OutputFolder());
}

FileWriteOutcome DibImage::save(const char* fileName, const OutputFolder& folder) {
  if (!infoBlock) return FileWriteOutcome::WriteFailed;  // nothing to write

  const auto arrayBytes = static_cast<std::uint32_t>(dibRowStride(infoHeader.biWidth, infoHeader.biBitCount) *
                                                     infoHeader.biHeight);
  const std::uint32_t tableBytes = kRgbQuadBytes * static_cast<std::uint32_t>(colorCount);

  fileHeader.bfType = kBmpSignature;
  fileHeader.bfSize = kBmpHeaderBytes + tableBytes + arrayBytes;
  fileHeader.bfReserved1 = 0;
  fileHeader.bfReserved2 = 0;
  fileHeader.bfOffBits = kBmpHeaderBytes + tableBytes;
  infoHeader.biPlanes = 1;
  infoHeader.biCompression = kBiRgb;
  infoHeader.biClrUsed = 0;
  infoHeader.biClrImportant = 0;
  infoHeader.biSizeImage = 0;

  std::uint8_t headers[kBmpHeaderBytes + kRgbQuadBytes * kMaxColorCount];
  encodeHeaders(headers);
  return folder.writeFile(fileName, {{headers, fileHeader.bfOffBits}, {pixels, arrayBytes}});
}

}  // namespace maskpair
