#pragma once
// PNG files taken apart into chunks and put back together, for tests that damage
// files on purpose or need headers no encoder would write.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace maskpair::testing {

struct PngChunk {
  std::string type;  // four letters, e.g. "IHDR"
  Bytes data;
  bool badCrc = false;  // written with a CRC that does not match
};

// The chunks of a well-formed PNG file, in file order (the signature left out).
std::vector<PngChunk> splitPng(const Bytes& file);

// The signature followed by the chunks, each with its length and CRC.
Bytes joinPng(const std::vector<PngChunk>& chunks);

// The 13 data bytes of an IHDR chunk (compression, filter method 0).
Bytes ihdrData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace = 0);

// `raw` as one zlib stream, as IDAT data holds it.
Bytes zlibCompress(const Bytes& raw);

// A whole PNG file of the given header whose image data is `rawRows` (filter bytes
// included), compressed.
Bytes pngFromRawRows(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                     const Bytes& rawRows);

// A whole PNG file of the given header whose samples are all zero, with image data
// of exactly the size the header calls for, in Adam7 passes when `interlace` is 1.
Bytes zeroPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace = 0);

// Index of the first chunk of `type`; throws when there is none.
std::size_t chunkIndex(const std::vector<PngChunk>& chunks, const std::string& type);

}  // namespace maskpair::testing
