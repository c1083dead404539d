#pragma once
// Decoded pixels: 8-bit blue, green, red, alpha per pixel, colour not multiplied by
// alpha, rows of exactly width * 4 bytes one after another, the top row first.
//
// A raster is the whole picture or a regular part of it: its pixel (x, y) is the
// picture's pixel (firstColumn + x * columnStep, firstRow + y * rowStep). The decoder
// hands a picture over one row of such a part at a time (a row of the picture, or a
// row of one pass of an interlaced picture), so that no picture ever needs a raster
// of its whole size.

#include <cstdint>

namespace maskpair {

inline constexpr std::uint32_t kBgraBytesPerPixel = 4;

// Where a raster's pixels lie in the picture; the default is the whole picture.
struct RasterPlacement {
  std::uint32_t firstColumn = 0;
  std::uint32_t columnStep = 1;
  std::uint32_t firstRow = 0;
  std::uint32_t rowStep = 1;
};

struct BgraRaster {
  std::uint32_t width = 0;               // pixels in each of its rows
  std::uint32_t height = 0;              // its rows
  const std::uint8_t* pixels = nullptr;  // width * height * 4 bytes, not owned
  RasterPlacement placement;
};

}  // namespace maskpair
