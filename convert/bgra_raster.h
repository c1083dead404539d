#pragma once
// A decoded picture: 8-bit blue, green, red, alpha per pixel, colour not multiplied
// by alpha, rows of exactly width * 4 bytes one after another, the top row first.

#include <cstdint>
#include <memory>

namespace maskpair {

inline constexpr std::uint32_t kBgraBytesPerPixel = 4;

struct BgraRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::unique_ptr<std::uint8_t[]> pixels;  // width * height * 4 bytes
};

}  // namespace maskpair
