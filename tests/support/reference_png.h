#pragma once
// A second PNG decoder, written from the PNG format alone with zlib for inflating
// and nothing of libpng, so that the tool's pixels can be checked against values
// worked out another way. It yields the raster the tool must decode to: 8-bit blue,
// green, red, alpha, top row first, where
//   - 16-bit samples keep their high byte, 1-, 2- and 4-bit grey is replicated to 8 bits;
//   - alpha comes from the alpha channel, else from tRNS (0 for the transparent colour,
//     compared at the file's own depth, 255 for every other; for a palette the entry of
//     the index, 255 past the end of the list), else it is 0 throughout;
//   - a palette index past the end of the palette is black.
// It refuses what it cannot decode, saying why; it is for tests, not for speed.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"

namespace maskpair::testing {

struct ReferencePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colorType = 0;
  int bitDepth = 0;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk that applies
  std::vector<Bgra> pixels;   // B, G, R, A, top row first
};

// Decodes the PNG file `file`. Returns false, with the reason in `why`, when the file
// is not one it can decode.
bool decodeReferencePng(const Bytes& file, ReferencePicture& picture, std::string& why);

// The same for a file on disk; fails the calling test when it cannot be decoded.
ReferencePicture referencePngFile(const std::string& path);

}  // namespace maskpair::testing
