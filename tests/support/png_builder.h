#pragma once
// Small PNG files made in code with libpng's writer, for tests.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/files.h"

namespace maskpair::testing {

struct PngPicture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colorType = 6;  // PNG colour type: 0, 2, 3, 4 or 6
  int bitDepth = 8;
  bool interlaced = false;
  // The samples of every pixel, row by row from the top, as many per pixel as the
  // colour type has channels (grey; R,G,B; index; grey,A; R,G,B,A), each at bitDepth.
  std::vector<std::uint16_t> samples;
  std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B entries (type 3)
  std::vector<std::uint8_t> paletteAlpha;            // tRNS entries (type 3)
  // tRNS for types 0 (first value used) and 2 (R, G, B), at bitDepth.
  std::optional<std::array<std::uint16_t, 3>> transparentColour;
};

int channelsOf(int colorType);

// The picture as a PNG file.
Bytes encodePng(const PngPicture& picture);

// An 8-bit RGBA picture from B, G, R, A pixels (the order the tool's raster uses).
PngPicture rgbaPicture(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::array<std::uint8_t, 4>>& bgraPixels);

}  // namespace maskpair::testing
