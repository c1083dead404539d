// The composition and the in-memory conversion, checked against the independently
// worked-out BMP: every alpha value, widths on both sides of the blocks of pixels the
// fast path takes at once, pictures with and without interlacing, and bitmaps large
// enough to get memory of their own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/dib_image.h"
#include "convert/compose_mask_pair.h"
#include "convert/png_file_converter.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/png_builder.h"

namespace maskpair {
namespace {

using testing::Bgra;
using testing::Bytes;

// Colours that differ from pixel to pixel and alpha running through all 256 values,
// shifted by the row so that each value meets every position in a block.
std::vector<Bgra> testPixels(std::uint32_t width, std::uint32_t height) {
  std::vector<Bgra> pixels;
  std::uint32_t state = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const auto alpha = static_cast<std::uint8_t>(x * 7 + y * 3);
      pixels.push_back({static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state >> 16),
                        static_cast<std::uint8_t>(state >> 24), alpha});
    }
  }
  return pixels;
}

// What the bitmap in memory must hold: the expected file without its headers.
Bytes expectedPixelMemory(std::uint32_t width, std::uint32_t height, const std::vector<Bgra>& pixels) {
  const Bytes file = testing::expectedMaskPairBmp(width, height, pixels);
  return Bytes(file.begin() + kBmpHeaderBytes, file.end());
}

Bytes pixelMemory(const DibImage& image) {
  return Bytes(image.pixels, image.pixels + image.imageSize);
}

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

std::string sizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ComposeSizes : public ::testing::TestWithParam<Size> {};

TEST_P(ComposeSizes, RasterBecomesTheExpectedBitmap) {
  const Size size = GetParam();
  const std::vector<Bgra> pixels = testPixels(size.width, size.height);
  BgraRaster raster;
  raster.width = size.width;
  raster.height = size.height;
  raster.pixels.reset(new std::uint8_t[pixels.size() * 4 + 1]);
  std::memcpy(raster.pixels.get(), pixels.data(), pixels.size() * 4);

  DibImage image;
  ASSERT_EQ(image.create(static_cast<std::int32_t>(2 * size.width), static_cast<std::int32_t>(size.height), 24), 1);
  composeMaskPair(raster, image);
  EXPECT_EQ(pixelMemory(image), expectedPixelMemory(size.width, size.height, pixels));
}

// 16 pixels make one block of the fast path; the last size gives a bitmap of 4 MiB
// and more, which has a mapping of its own.
INSTANTIATE_TEST_SUITE_P(Widths, ComposeSizes,
                         ::testing::Values(Size{1, 1}, Size{2, 3}, Size{15, 2}, Size{16, 2}, Size{17, 3},
                                           Size{31, 2}, Size{32, 2}, Size{33, 2}, Size{48, 1}, Size{63, 5},
                                           Size{256, 4}, Size{1001, 700}),
                         sizeName);

TEST(ComposeRow, WritesNothingBeyondTheRow) {
  for (std::uint32_t width = 0; width < 40; ++width) {
    SCOPED_TRACE(width);
    const std::vector<Bgra> pixels = testPixels(width, 1);
    std::vector<std::uint8_t> row(6 * width + 32, 0xA5);
    composeMaskPairRow(reinterpret_cast<const std::uint8_t*>(pixels.data()), width, row.data());
    for (std::size_t at = 6 * width; at < row.size(); ++at) ASSERT_EQ(row[at], 0xA5) << at;
  }
}

class MaskPairInMemory : public ::testing::TestWithParam<bool> {};

// Rows composed one at a time as they are decoded, or (interlaced) from the whole
// decoded picture: the bitmap is the same.
TEST_P(MaskPairInMemory, PngBecomesTheExpectedBitmap) {
  const bool interlaced = GetParam();
  for (const Size size : {Size{1, 1}, Size{37, 19}, Size{1200, 600}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::vector<Bgra> pixels = testPixels(size.width, size.height);
    testing::PngPicture picture = testing::rgbaPicture(size.width, size.height, pixels);
    picture.interlaced = interlaced;
    const Bytes png = testing::encodePng(picture);

    DibImage image;
    ASSERT_EQ(makeMaskPair(png.data(), png.size(), image), ConvertOutcome::Converted);
    EXPECT_EQ(pixelMemory(image), expectedPixelMemory(size.width, size.height, pixels));
  }
}

std::string interlaceName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Adam7" : "None"; }

INSTANTIATE_TEST_SUITE_P(Interlacing, MaskPairInMemory, ::testing::Bool(), interlaceName);

}  // namespace
}  // namespace maskpair
