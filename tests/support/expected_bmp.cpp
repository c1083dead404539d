/*
 * Builds the expected file byte by byte: a 54-byte header, then 24-bit rows, bottom row first,
 * each with the colours on the left and the mask on the right.
 */
#include "tests/support/expected_bmp.h"

namespace maskpair::testing {
namespace {

void put32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes expectedMaskPairBmp(std::uint32_t width, std::uint32_t height, const std::vector<Bgra>& pixels) {
  // Six bytes per column, rounded up to a multiple of 4: width 3 needs 18 and gets 20, the last
  // two staying zero.
  const std::size_t stride = (6 * std::size_t{width} + 3) / 4 * 4;
  Bytes out(54 + stride * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<std::uint32_t>(out.size()));
  put32(out, 10, 54);
  put32(out, 14, 40);
  put32(out, 18, 2 * width);
  put32(out, 22, height);
  out[26] = 1;
  out[28] = 24;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t row = 54 + stride * (height - 1 - y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const Bgra& p = pixels.at(std::size_t{y} * width + x);
      // Alpha 0 becomes pure green whatever colour it carried; its mask is white, an opaque
      // pixel's black.
      const bool clear = p[3] == 0;
      out[row + 3 * x] = clear ? 0 : p[0];
      out[row + 3 * x + 1] = clear ? 255 : p[1];
      out[row + 3 * x + 2] = clear ? 0 : p[2];
      for (int i = 0; i < 3; ++i) out[row + 3 * (width + x) + i] = static_cast<std::uint8_t>(255 - p[3]);
    }
  }
  return out;
}

}  // namespace maskpair::testing
