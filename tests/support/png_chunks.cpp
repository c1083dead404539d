/*
 * Takes a PNG file apart into typed chunks and writes chunks back with fresh lengths and CRCs, so
 * a test can change one part and still get a file that is otherwise consistent. The builders go
 * through the same join: they make a header, compress the rows and add the closing chunk. Header
 * values are not checked against each other or against the image data, which lets tests build
 * files that contradict themselves.
 */
#include "tests/support/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace maskpair::testing {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::uint32_t loadBe32(const std::uint8_t* at) {
  // Each byte is widened before the shift, because a plain uint8_t becomes a signed int, which a
  // first byte of 128 or more would overflow.
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

void appendBe32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

// The stored CRC is neither checked nor kept, so a file split and joined again gets a correct one
// unless badCrc is set.
std::vector<PngChunk> splitPng(const Bytes& file) {
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    throw std::invalid_argument("not a PNG file");
  }
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  // 12 is a chunk's size without data: 4 bytes each for length, type and CRC. An IHDR of 13 bytes
  // at offset 8 puts the next chunk at 33. Fewer than 12 bytes left at the end are ignored.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = loadBe32(&file[at]);
    if (at + 12 + length > file.size()) throw std::invalid_argument("chunk runs past the end");
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return chunks;
}

Bytes joinPng(const std::vector<PngChunk>& chunks) {
  Bytes out(kSignature, kSignature + 8);
  for (const PngChunk& chunk : chunks) {
    // The type field has no length of its own, so any other size would shift all that follows.
    if (chunk.type.size() != 4) throw std::invalid_argument("chunk type");
    appendBe32(out, static_cast<std::uint32_t>(chunk.data.size()));
    // The CRC covers the type and the data but not the length, hence the start is noted after the
    // length is written.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    // Inverting every bit guarantees a mismatch, whatever the data.
    appendBe32(out, static_cast<std::uint32_t>(chunk.badCrc ? ~crc : crc));
  }
  return out;
}

Bytes ihdrData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace) {
  Bytes data;
  appendBe32(data, width);
  appendBe32(data, height);
  data.push_back(static_cast<std::uint8_t>(bitDepth));
  data.push_back(static_cast<std::uint8_t>(colorType));
  data.push_back(0);  // compression method
  data.push_back(0);  // filter method
  data.push_back(static_cast<std::uint8_t>(interlace));
  return data;
}

Bytes zlibCompress(const Bytes& raw) {
  // An upper bound for the buffer; compress2 then sets `size` to the bytes really used, and the
  // resize trims to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

Bytes pngFromRawRows(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                     const Bytes& rawRows) {
  return joinPng({{"IHDR", ihdrData(width, height, bitDepth, colorType)},
                  {"IDAT", zlibCompress(rawRows)},
                  {"IEND", {}}});
}

Bytes zeroPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace) {
  // Bits per pixel are depth times channels; grey and palette pixels have one channel.
  const std::uint64_t bitsPerPixel = std::uint64_t(bitDepth) * (colorType == 2   ? 3
                                                                : colorType == 4 ? 2
                                                                : colorType == 6 ? 4
                                                                                 : 1);
  // Each pass: first column, first row, column step, row step.
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  const std::vector<Pass> passes =
      interlace == 0 ? std::vector<Pass>{{0, 0, 1, 1}}
                     : std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t bytes = 0;
  for (const Pass& pass : passes) {
    // Rounds up, so a partial step counts: width 5 gives the pass starting at column 4 one column.
    // The comparison keeps the unsigned subtraction from wrapping in a narrow picture.
    const std::uint64_t columns = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
    const std::uint64_t rows = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
    // A row is one filter byte plus its pixels rounded up to whole bytes: 3 pixels of 4 bits take
    // 1 + 2. A pass without columns has no rows at all, not even filter bytes.
    if (columns != 0) bytes += rows * (1 + (columns * bitsPerPixel + 7) / 8);
  }
  std::vector<PngChunk> chunks = {{"IHDR", ihdrData(width, height, bitDepth, colorType, interlace)}};
  // Every index is 0: a palette of one entry serves.
  if (colorType == 3) chunks.push_back({"PLTE", Bytes{0, 0, 0}});
  // Zero serves as the filter byte as well, meaning no filter, so one run of zeros is valid image
  // data.
  chunks.push_back({"IDAT", zlibCompress(Bytes(bytes, 0))});
  chunks.push_back({"IEND", {}});
  return joinPng(chunks);
}

std::size_t chunkIndex(const std::vector<PngChunk>& chunks, const std::string& type) {
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].type == type) return i;
  }
  throw std::invalid_argument("no " + type + " chunk");
}

}  // namespace maskpair::testing
