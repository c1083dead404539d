#pragma once
// Writing a PNG file with libpng, for the repository's own picture-making tools.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace maskpair::tools {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colorType = 6;  // PNG colour type: 0, 2, 3, 4 or 6
  int bitDepth = 8;
  // The rows as the file stores them, top row first: samples packed at bitDepth,
  // 16-bit samples big-endian.
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B (type 3)
  std::vector<std::uint8_t> paletteAlpha;            // tRNS (type 3)
};

// Writes `image` to `path`; false when the file cannot be written.
bool writePng(const std::string& path, const PngImage& image);

}  // namespace maskpair::tools
