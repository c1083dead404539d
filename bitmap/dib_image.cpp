/*
 * Builds a bitmap in memory and serialises its headers into BMP byte order. Creation validates the
 * size, fills the info header, encodes it into a separate block and obtains pixel memory from that
 * block; the object takes ownership only once both allocations exist. For saving,
 * prepareFileHeaders must run before encodeHeaders, which writes out whatever the header fields
 * then hold.
 */
#include "bitmap/dib_image.h"

#include <limits>
#include <memory>
#include <new>

namespace maskpair {
namespace {

constexpr std::int64_t kMaxSigned32 = std::numeric_limits<std::int32_t>::max();

// Writes the low byte first whatever the host's byte order: 0x4D42 becomes 42 4D, the letters
// "BM".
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

// Bitmaps without a colour table: the tool makes 24-bit ones only.
bool madeBitCount(std::int32_t bitCount) {
  return bitCount == 16 || bitCount == 24 || bitCount == 32;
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

// Width, height, imageSize and the header fields keep their old values, so emptiness shows only in
// the null infoBlock and pixels.
void DibImage::release() {
  bitmap.reset();
  pixels = nullptr;
  infoBlock.reset();
}

int DibImage::create(std::int32_t newWidth, std::int32_t newHeight, std::int32_t bitCount) {
  release();

  if (!madeBitCount(bitCount) || newWidth < 0 || newHeight < 0) return 0;
  // The row is bounded before the height comes in, which keeps the 64-bit product below from
  // overflowing. At 24 bits the widest row accepted is 89478484 pixels.
  if (static_cast<std::int64_t>(newWidth) * bitCount + 31 > kMaxSigned32) return 0;
  // For 5 x 3 pixels at 24 bits, 120 bits round up to a 16-byte row, giving 48 bytes.
  const std::int64_t bytes = dibRowStride(newWidth, bitCount) * newHeight;
  if (bytes > kMaxSigned32) return 0;

  infoHeader.biSize = kInfoHeaderBytes;
  infoHeader.biPlanes = 1;
  infoHeader.biBitCount = static_cast<std::uint16_t>(bitCount);
  infoHeader.biCompression = kBiRgb;
  infoHeader.biXPelsPerMeter = 0;
  infoHeader.biYPelsPerMeter = 0;
  imageSize = static_cast<std::int32_t>(bytes);
  infoHeader.biSizeImage = static_cast<std::uint32_t>(imageSize);
  infoHeader.biWidth = width = newWidth;
  infoHeader.biHeight = height = newHeight;
  infoHeader.biClrUsed = 0;
  infoHeader.biClrImportant = 0;

  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kInfoHeaderBytes]());
  if (!block) return 0;
  encodeInfoHeader(infoHeader, block.get());  // the pixel memory is made from this description
  ZeroedMemory memory = allocatePixels(block.get(), static_cast<std::size_t>(imageSize), kBmpHeaderBytes);
  if (!memory) return 0;

  // Nothing can fail from here on, so a non-null infoBlock implies that pixel memory is held too.
  // The earlier returns free the local block by themselves.
  infoBlock = std::move(block);
  bitmap = std::move(memory);
  pixels = bitmap.get();
  return 1;
}

// Needs room for 54 bytes at out. Fields are stored one by one because bfSize sits at offset 2,
// where a compiler's struct layout would normally insert padding.
void DibImage::encodeHeaders(std::uint8_t* out) const {
  storeLe16(&out[0], fileHeader.bfType);       // 0 bfType
  storeLe32(&out[2], fileHeader.bfSize);       // 2 bfSize
  storeLe16(&out[6], fileHeader.bfReserved1);  // 6 bfReserved1
  storeLe16(&out[8], fileHeader.bfReserved2);  // 8 bfReserved2
  storeLe32(&out[10], fileHeader.bfOffBits);   // 10 bfOffBits
  encodeInfoHeader(infoHeader, &out[kFileHeaderBytes]);
}

std::uint32_t DibImage::prepareFileHeaders() {
  const auto arrayBytes = static_cast<std::uint32_t>(dibRowStride(infoHeader.biWidth, infoHeader.biBitCount) *
                                                     infoHeader.biHeight);
  fileHeader.bfType = kBmpSignature;
  fileHeader.bfSize = kBmpHeaderBytes + arrayBytes;
  fileHeader.bfReserved1 = 0;
  fileHeader.bfReserved2 = 0;
  fileHeader.bfOffBits = kBmpHeaderBytes;
  infoHeader.biPlanes = 1;
  infoHeader.biCompression = kBiRgb;
  infoHeader.biClrUsed = 0;
  infoHeader.biClrImportant = 0;
  // Zero is valid for uncompressed bitmaps. The copy in infoBlock and imageSize still hold the
  // real byte count.
  infoHeader.biSizeImage = 0;
  return arrayBytes;
}

}  // namespace maskpair
