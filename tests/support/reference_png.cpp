/*
 * Decodes a PNG file to 8-bit blue, green, red, alpha pixels without libpng, using only zlib's
 * inflate and CRC. decodeReferencePng splits the file into chunks, reads the header, gathers
 * palette, transparency and image data, inflates that data, undoes the row filters pass by pass
 * and converts the samples. The order matters: the header fixes the sizes, and filters work on
 * packed bytes, so they are undone before samples are read. A refusal returns false with the
 * reason in why, and the picture is written only after the last point of refusal.
 */
#include "tests/support/reference_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace maskpair::testing {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{137, 80, 78, 71, 13, 10, 26, 10};
// Far above any test picture; keeps a damaged header from asking for gigabytes.
constexpr std::uint64_t kMaxRawBytes = std::uint64_t{1} << 28;

std::uint32_t bigEndian32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

std::uint16_t bigEndian16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

int channelCount(int colorType) {
  switch (colorType) {
    case 0: return 1;  // grey
    case 2: return 3;  // red, green, blue
    case 3: return 1;  // palette index
    case 4: return 2;  // grey, alpha
    case 6: return 4;  // red, green, blue, alpha
    default: return 0;
  }
}

bool depthAllowed(int colorType, int bitDepth) {
  switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

// A view of one chunk: data points into the file's bytes, so a Chunk must not outlive the buffer
// it was split from.
struct Chunk {
  std::string type;
  const std::uint8_t* data;
  std::uint32_t length;
  bool crcGood;
};

// The chunks in file order, up to IEND or the end of the file.
bool splitChunks(const Bytes& file, std::vector<Chunk>& chunks, std::string& why) {
  if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    why = "no PNG signature";
    return false;
  }
  std::size_t at = kSignature.size();
  while (at < file.size()) {
    if (file.size() - at < 12) {
      why = "chunk cut short";
      return false;
    }
    const std::uint32_t length = bigEndian32(&file[at]);
    // The 12 bytes of length, type and CRC are known to be there, so the subtraction cannot wrap.
    // Comparing what is left with length also avoids adding a length from the file to at.
    if (length > 0x7fffffffu || file.size() - at - 12 < length) {
      why = "chunk cut short";
      return false;
    }
    const std::uint8_t* type = &file[at + 4];
    const std::uint32_t storedCrc = bigEndian32(&file[at + 8 + length]);
    const auto crc = static_cast<std::uint32_t>(::crc32(0L, type, 4 + length));
    // A CRC mismatch is only recorded here; the caller decides by the kind of chunk whether it
    // spoils the file.
    chunks.push_back(
        {std::string(reinterpret_cast<const char*>(type), 4), type + 4, length, crc == storedCrc});
    at += 12 + std::size_t{length};
    // Bytes after IEND are not looked at, and a file that ends cleanly without IEND is accepted
    // too.
    if (chunks.back().type == "IEND") break;
  }
  return true;
}

// PNG marks ancillary chunks by a lower-case first letter, which has bit 0x20 set: 'I' (0x49) is
// critical, 't' (0x74) is not.
bool isCritical(const std::string& type) {
  return (type[0] & 0x20) == 0;
}

// One pass of the picture as stored: its size in pixels and where it lies in the whole.
struct Pass {
  // Pixel (x, y) of the pass lies at column x0 + dx * x and row y0 + dy * y of the picture.
  std::uint32_t x0, y0, dx, dy;
  std::uint32_t width, height;
};

std::vector<Pass> passesOf(std::uint32_t width, std::uint32_t height, bool interlaced) {
  if (!interlaced) return {{0, 0, 1, 1, width, height}};
  // Adam7: start column, start row, column step, row step of each of the 7 passes.
  constexpr std::uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<Pass> passes;
  for (const auto& p : kAdam7) {
    // Rounded up: for width 10, the fourth pass (start 2, step 4) has (10 - 2 + 3) / 4 = 2
    // columns, 2 and 6. Small pictures leave some passes with no columns or rows; these stay in
    // the list, and the users of the list skip them.
    const std::uint32_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
    const std::uint32_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
    passes.push_back({p[0], p[1], p[2], p[3], w, h});
  }
  return passes;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20. On a tie the
// order a, b, c decides, which the PNG format fixes, so the comparisons must stay <= and in this
// order.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Undoes the filter of every row of one pass in place; `rows` holds each row's filter
// byte followed by its bytes.
bool unfilterPass(std::uint8_t* rows, std::size_t rowBytes, std::uint32_t height, std::size_t pixelBytes,
                  std::string& why) {
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* line = rows + y * (rowBytes + 1);
    const std::uint8_t filter = line[0];
    std::uint8_t* cur = line + 1;
    // The first row of a pass has no row above, and the filters then count it as zeros. For later
    // rows the one above is already restored, as the filters require, because rows are handled
    // from the top.
    const std::uint8_t* prior = y == 0 ? nullptr : line + 1 - (rowBytes + 1);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // The left neighbour is the same byte of the previous pixel, pixelBytes back, not simply the
      // byte before. It has already been restored in this loop, so the bytes must be taken from
      // left to right.
      const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
      const int b = prior != nullptr ? prior[i] : 0;
      const int c = prior != nullptr && i >= pixelBytes ? prior[i - pixelBytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        // The sum is taken as int and so does not wrap at 256: 200 and 100 give 150.
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: why = "unknown filter type " + std::to_string(filter); return false;
      }
      // The addition wraps modulo 256, as the filters are defined: 250 + 10 becomes 4.
      cur[i] = static_cast<std::uint8_t>(cur[i] + predicted);
    }
  }
  return true;
}

// Sample `index` of a row packed at `bitDepth` bits per sample, most significant first.
std::uint16_t sampleAt(const std::uint8_t* row, std::size_t index, int bitDepth) {
  if (bitDepth == 16) return bigEndian16(row + 2 * index);
  if (bitDepth == 8) return row[index];
  const std::size_t bit = index * static_cast<std::size_t>(bitDepth);
  // At depth 2, sample 5 starts at bit 10, so it is in byte 1, shifted right by 8 - 2 - 2 = 4 and
  // masked with 3.
  const int shift = 8 - bitDepth - static_cast<int>(bit % 8);
  return static_cast<std::uint16_t>((row[bit / 8] >> shift) & ((1 << bitDepth) - 1));
}

// A sample at its own depth brought to 8 bits as the tool's decoding does it: the
// high byte of 16 bits, bit replication below 8.
std::uint8_t toEightBits(std::uint16_t sample, int bitDepth) {
  // The factors repeat the bits to fill a byte, so the largest sample becomes 255: at depth 2,
  // binary 10 times 85 is 170, binary 10101010; at depth 4, 0xA times 17 is 0xAA. The default case
  // is depth 16, where the low byte is dropped without rounding: 0x12FF becomes 0x12.
  switch (bitDepth) {
    case 1: return static_cast<std::uint8_t>(sample * 255);
    case 2: return static_cast<std::uint8_t>(sample * 85);
    case 4: return static_cast<std::uint8_t>(sample * 17);
    case 8: return static_cast<std::uint8_t>(sample);
    default: return static_cast<std::uint8_t>(sample >> 8);
  }
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  bool interlaced = false;
};

bool readHeader(const Chunk& chunk, Header& header, std::string& why) {
  // The length is checked before the data is read, which keeps the reads up to d[12] inside the
  // chunk.
  if (chunk.type != "IHDR" || chunk.length != 13) {
    why = "first chunk is not a 13-byte IHDR";
    return false;
  }
  if (!chunk.crcGood) {
    why = "IHDR CRC error";
    return false;
  }
  const std::uint8_t* d = chunk.data;
  header.width = bigEndian32(d);
  header.height = bigEndian32(d + 4);
  header.bitDepth = d[8];
  header.colorType = d[9];
  if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu || header.height > 0x7fffffffu) {
    why = "bad picture size";
    return false;
  }
  // Past this check the colour type is one of 0, 2, 3, 4 and 6, so channelCount does not give 0
  // and the final switch of the decoder may take its default case for type 6.
  if (!depthAllowed(header.colorType, header.bitDepth)) {
    why = "bad colour type " + std::to_string(header.colorType) + " with depth " +
          std::to_string(header.bitDepth);
    return false;
  }
  if (d[10] != 0 || d[11] != 0 || d[12] > 1) {
    why = "bad compression, filter or interlace method";
    return false;
  }
  header.interlaced = d[12] == 1;
  return true;
}

}  // namespace

bool decodeReferencePng(const Bytes& file, ReferencePicture& picture, std::string& why) {
  std::vector<Chunk> chunks;
  if (!splitChunks(file, chunks, why)) return false;
  if (chunks.empty()) {
    why = "no chunks";
    return false;
  }
  Header header;
  if (!readHeader(chunks[0], header, why)) return false;

  std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B
  std::vector<std::uint8_t> paletteAlpha;
  bool transparency = false;
  std::array<std::uint16_t, 3> transparentSamples{};  // grey, or R, G, B, at the file's depth
  Bytes compressed;
  bool idatSeen = false;
  bool idatEnded = false;

  // Chunk 0 was the header. A second IHDR before the image data ends up among the unknown critical
  // chunks and is refused.
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const Chunk& chunk = chunks[i];
    if (!chunk.crcGood) {
      // A damaged ancillary chunk is only left out; a damaged critical one spoils the file.
      if (isCritical(chunk.type)) {
        why = chunk.type + " CRC error";
        return false;
      }
      // This leaves before idatEnded is touched, so a damaged ancillary chunk between two IDAT
      // chunks does not end their run.
      continue;
    }
    if (chunk.type == "IDAT") {
      if (idatEnded) continue;  // the image data ended with the first run of IDAT chunks
      idatSeen = true;
      // The zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined before
      // inflating.
      compressed.insert(compressed.end(), chunk.data, chunk.data + chunk.length);
      continue;
    }
    // The first other intact chunk after an IDAT closes the run: in IDAT, IDAT, tEXt, IDAT the
    // last one is passed over. From here on even an unknown critical chunk is no reason to refuse,
    // though a critical chunk with a bad CRC still is.
    if (idatSeen) idatEnded = true;
    if (idatEnded) continue;  // nothing after the image data changes the pixels
    if (chunk.type == "PLTE") {
      // Entries are 3 bytes each, at most 256 of them. A palette that is already filled means a
      // second PLTE, which is refused.
      if (chunk.length % 3 != 0 || chunk.length == 0 || chunk.length > 3 * 256 || !palette.empty()) {
        why = "bad PLTE";
        return false;
      }
      for (std::uint32_t k = 0; k < chunk.length; k += 3) {
        palette.push_back({chunk.data[k], chunk.data[k + 1], chunk.data[k + 2]});
      }
    } else if (chunk.type == "tRNS") {
      // A tRNS that does not fit the colour type is dropped, the picture kept.
      if (header.colorType == 3) {
        if (palette.empty()) {
          why = "tRNS before PLTE";
          return false;
        }
        // Fewer alphas than colours are allowed, and the remaining entries count as opaque later.
        // More are not, so paletteAlpha is no longer than the palette.
        if (chunk.length == 0 || chunk.length > palette.size()) continue;
        paletteAlpha.assign(chunk.data, chunk.data + chunk.length);
        transparency = true;
      } else if (header.colorType == 0 && chunk.length == 2) {
        transparentSamples[0] = bigEndian16(chunk.data);
        transparency = true;
      } else if (header.colorType == 2 && chunk.length == 6) {
        for (int k = 0; k < 3; ++k) transparentSamples[k] = bigEndian16(chunk.data + 2 * k);
        transparency = true;
      }
    } else if (chunk.type == "IEND") {
      break;
    } else if (isCritical(chunk.type)) {
      why = "unknown critical chunk " + chunk.type;
      return false;
    }
  }
  if (!idatSeen) {
    why = "no IDAT";
    return false;
  }
  if (header.colorType == 3 && palette.empty()) {
    why = "palette picture without PLTE";
    return false;
  }

  // Inflate exactly the bytes the passes need; what follows in the stream is not looked at.
  const int channels = channelCount(header.colorType);
  const std::size_t bitsPerPixel =
      static_cast<std::size_t>(channels) * static_cast<std::size_t>(header.bitDepth);
  // Filters work on whole bytes, so pixels below 8 bits use a distance of 1. For RGBA at depth 16
  // it is 64 / 8 = 8.
  const std::size_t pixelBytes = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
  const std::vector<Pass> passes = passesOf(header.width, header.height, header.interlaced);
  std::uint64_t rawBytes = 0;
  for (const Pass& pass : passes) {
    if (pass.width == 0 || pass.height == 0) continue;  // an empty pass has no rows at all
    // Each row has one filter byte and its pixels rounded up to whole bytes: 10 pixels at 1 bit
    // take 1 + 2 = 3 bytes.
    rawBytes += std::uint64_t{pass.height} * (1 + (std::uint64_t{pass.width} * bitsPerPixel + 7) / 8);
  }
  // The limit is checked before the buffer is allocated, since the size comes from the file's
  // header.
  if (rawBytes > kMaxRawBytes) {
    why = "picture too large for the reference decoder";
    return false;
  }
  Bytes raw(static_cast<std::size_t>(rawBytes));
  // Zeroed fields make inflateInit use zlib's own allocator.
  z_stream stream{};
  if (::inflateInit(&stream) != Z_OK) {
    why = "inflateInit failed";
    return false;
  }
  stream.next_in = compressed.data();
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = raw.data();
  stream.avail_out = static_cast<uInt>(raw.size());
  // The loop ends when the buffer is full, the stream ends or inflate reports an error. Input that
  // runs out early shows as a status other than Z_OK, so the loop does not hang.
  int status = Z_OK;
  while (stream.avail_out > 0 && status == Z_OK) status = ::inflate(&stream, Z_NO_FLUSH);
  ::inflateEnd(&stream);
  // Only a full buffer counts. The status is not asked about once the last needed byte is there,
  // so an error found after it does not refuse the file.
  if (stream.avail_out > 0) {
    why = "not enough image data (zlib " + std::to_string(status) + ")";
    return false;
  }

  // Unfilter each pass and put its samples where they belong in the whole picture.
  const std::size_t pixelCount = std::size_t{header.width} * header.height;
  std::vector<std::uint16_t> samples(pixelCount * static_cast<std::size_t>(channels));
  std::uint8_t* passData = raw.data();
  for (const Pass& pass : passes) {
    // The same passes must be skipped here as when rawBytes was added up, or passData would drift
    // from the rows it should point at.
    if (pass.width == 0 || pass.height == 0) continue;
    const std::size_t rowBytes = (std::size_t{pass.width} * bitsPerPixel + 7) / 8;
    if (!unfilterPass(passData, rowBytes, pass.height, pixelBytes, why)) return false;
    for (std::uint32_t y = 0; y < pass.height; ++y) {
      // The last + 1 steps over the row's filter byte.
      const std::uint8_t* row = passData + y * (rowBytes + 1) + 1;
      const std::size_t pictureRow = std::size_t{pass.y0} + std::size_t{pass.dy} * y;
      for (std::uint32_t x = 0; x < pass.width; ++x) {
        // In the second Adam7 pass, with start 4 and step 8, pixel 1 goes to column 12.
        const std::size_t pictureColumn = std::size_t{pass.x0} + std::size_t{pass.dx} * x;
        const std::size_t at =
            (pictureRow * header.width + pictureColumn) * static_cast<std::size_t>(channels);
        for (int c = 0; c < channels; ++c) {
          samples[at + static_cast<std::size_t>(c)] =
              sampleAt(row, std::size_t{x} * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c),
                       header.bitDepth);
        }
      }
    }
    passData += pass.height * (rowBytes + 1);
  }

  // Bring every pixel to 8-bit blue, green, red, alpha.
  const int depth = header.bitDepth;
  // A tRNS value is compared with the samples at the file's depth, only its low bits counting.
  const std::uint16_t depthMask = static_cast<std::uint16_t>(depth == 16 ? 0xffff : (1 << depth) - 1);
  picture = {};
  picture.width = header.width;
  picture.height = header.height;
  picture.colorType = header.colorType;
  picture.bitDepth = header.bitDepth;
  picture.interlaced = header.interlaced;
  picture.transparency = transparency;
  picture.pixels.resize(pixelCount);
  for (std::size_t p = 0; p < pixelCount; ++p) {
    const std::uint16_t* s = &samples[p * static_cast<std::size_t>(channels)];
    Bgra& out = picture.pixels[p];
    switch (header.colorType) {
      case 0: {
        const std::uint8_t y = toEightBits(s[0], depth);
        // Compared before the reduction to 8 bits: 0x1200 and 0x1234 both become 0x12, but only
        // the one that equals the tRNS value is clear.
        const bool clear = s[0] == (transparentSamples[0] & depthMask);
        // Without a usable tRNS the alpha is 0 for the whole picture, not 255, and the same holds
        // for types 2 and 3. picture.transparency tells this apart from pixels that a tRNS made
        // clear.
        out = {y, y, y, static_cast<std::uint8_t>(!transparency ? 0 : clear ? 0 : 255)};
        break;
      }
      case 2: {
        const bool clear = s[0] == (transparentSamples[0] & depthMask) &&
                           s[1] == (transparentSamples[1] & depthMask) &&
                           s[2] == (transparentSamples[2] & depthMask);
        out = {toEightBits(s[2], depth), toEightBits(s[1], depth), toEightBits(s[0], depth),
               static_cast<std::uint8_t>(!transparency ? 0
                                         : clear       ? 0
                                                       : 255)};
        break;
      }
      case 3: {
        const std::size_t index = s[0];
        // An index past the end of the palette reads as black instead of refusing the file; with
        // transparency it is opaque, as paletteAlpha does not reach it either.
        const std::array<std::uint8_t, 3> colour =
            index < palette.size() ? palette[index] : std::array<std::uint8_t, 3>{0, 0, 0};
        const std::uint8_t alpha = !transparency                 ? 0
                                   : index < paletteAlpha.size() ? paletteAlpha[index]
                                                                 : 255;
        out = {colour[2], colour[1], colour[0], alpha};
        break;
      }
      case 4: {
        const std::uint8_t y = toEightBits(s[0], depth);
        // Types 4 and 6 carry their own alpha. A tRNS chunk is ignored for them, so
        // picture.transparency stays false even when pixels are clear.
        out = {y, y, y, toEightBits(s[1], depth)};
        break;
      }
      default:
        out = {toEightBits(s[2], depth), toEightBits(s[1], depth), toEightBits(s[0], depth),
               toEightBits(s[3], depth)};
        break;
    }
  }
  return true;
}

ReferencePicture referencePngFile(const std::string& path) {
  ReferencePicture picture;
  std::string why;
  if (!decodeReferencePng(readBytes(path), picture, why)) {
    // ADD_FAILURE marks the test as failed but lets it run on, so the caller gets a
    // default-constructed picture after a refusal.
    ADD_FAILURE() << "the reference decoder refuses " << path << ": " << why;
  }
  return picture;
}

}  // namespace maskpair::testing
