// composeMaskPair on rasters made by hand: where each source pixel lands in the
// bottom-up pixel memory, what its alpha makes of its colour and mask, and that
// nothing is written when there is nothing to write.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/dib_image.h"
#include "convert/bgra_raster.h"
#include "convert/compose_mask_pair.h"
#include "tests/support/files.h"

namespace maskpair {
namespace {

using testing::Bytes;

BgraRaster rasterOf(std::uint32_t width, std::uint32_t height, const Bytes& bgra) {
  BgraRaster raster;
  raster.width = width;
  raster.height = height;
  raster.pixels = std::make_unique<std::uint8_t[]>(bgra.size());
  if (!bgra.empty()) std::memcpy(raster.pixels.get(), bgra.data(), bgra.size());
  return raster;
}

// The mask pair of `raster` in an image created as the conversion creates it, and its
// whole pixel memory.
Bytes composedMemory(const BgraRaster& raster, DibImage& image) {
  EXPECT_EQ(
      image.create(static_cast<std::int32_t>(2 * raster.width), static_cast<std::int32_t>(raster.height), 24),
      1);
  composeMaskPair(raster, image);
  if (image.pixels == nullptr) return {};
  return Bytes(image.pixels, image.pixels + image.imageSize);
}

TEST(Composition, WorkedThreeByTwoExample) {
  const BgraRaster raster = rasterOf(3, 2, {10, 20, 30, 255, 40, 50, 60, 0,   70, 80, 90, 128,  // top row
                                            1,  2,  3,  1,   4,  5,  6,  254, 7,  8,  9,  0});  // bottom row
  DibImage image;
  const Bytes memory = composedMemory(raster, image);
  const Bytes expected = {// memory row 0, the picture's bottom row: colour half, mask half, 2 pad bytes
                          1, 2, 3, 4, 5, 6, 0, 255, 0, 254, 254, 254, 1, 1, 1, 255, 255, 255, 0, 0,
                          // memory row 1, the picture's top row
                          10, 20, 30, 0, 255, 0, 70, 80, 90, 0, 0, 0, 255, 255, 255, 127, 127, 127, 0, 0};
  EXPECT_EQ(memory, expected);
}

TEST(Composition, EvenWidthLeavesNoBytesAfterTheMaskHalf) {
  const BgraRaster raster = rasterOf(2, 1, {10, 20, 30, 255, 40, 50, 60, 0});
  DibImage image;
  EXPECT_EQ(composedMemory(raster, image), (Bytes{10, 20, 30, 0, 255, 0, 0, 0, 0, 255, 255, 255}));
}

struct AlphaCase {
  std::uint8_t alpha;
  std::uint8_t blue, green, red;  // stored in the raster
  Bytes row;                      // the one memory row of the 1 x 1 mask pair: 8 bytes
};

void PrintTo(const AlphaCase& c, std::ostream* out) {
  *out << "alpha " << int{c.alpha};
}

class AlphaValues : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaValues, GiveColourAndMask) {
  const AlphaCase& c = GetParam();
  const BgraRaster raster = rasterOf(1, 1, {c.blue, c.green, c.red, c.alpha});
  DibImage image;
  EXPECT_EQ(composedMemory(raster, image), c.row);
}

// Alpha 0 paints the key colour whatever was stored; every other alpha keeps the stored
// colour unchanged, not multiplied, and only the mask carries it.
INSTANTIATE_TEST_SUITE_P(Table, AlphaValues,
                         ::testing::Values(AlphaCase{0, 200, 100, 50, {0, 255, 0, 255, 255, 255, 0, 0}},
                                           AlphaCase{0, 255, 255, 255, {0, 255, 0, 255, 255, 255, 0, 0}},
                                           AlphaCase{0, 0, 0, 0, {0, 255, 0, 255, 255, 255, 0, 0}},
                                           AlphaCase{1, 200, 100, 50, {200, 100, 50, 254, 254, 254, 0, 0}},
                                           AlphaCase{1, 0, 255, 0, {0, 255, 0, 254, 254, 254, 0, 0}},
                                           AlphaCase{128, 200, 100, 50, {200, 100, 50, 127, 127, 127, 0, 0}},
                                           AlphaCase{254, 200, 100, 50, {200, 100, 50, 1, 1, 1, 0, 0}},
                                           AlphaCase{255, 200, 100, 50, {200, 100, 50, 0, 0, 0, 0, 0}}));

struct EmptyCase {
  std::uint32_t width;
  std::uint32_t height;
};

void PrintTo(const EmptyCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height;
}

class EmptyRaster : public ::testing::TestWithParam<EmptyCase> {};

// Rows of 0 bytes or no rows at all: no pixel byte to write (a sanitizer build catches
// any write into the empty pixel memory), and the image keeps its size.
TEST_P(EmptyRaster, WritesNothing) {
  const EmptyCase& c = GetParam();
  const BgraRaster raster = rasterOf(c.width, c.height, {});
  DibImage image;
  EXPECT_EQ(composedMemory(raster, image), Bytes{});
  EXPECT_EQ(image.width, static_cast<std::int32_t>(2 * c.width));
  EXPECT_EQ(image.height, static_cast<std::int32_t>(c.height));
  EXPECT_EQ(image.imageSize, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmptyRaster,
                         ::testing::Values(EmptyCase{0, 3}, EmptyCase{4, 0}, EmptyCase{0, 0}));

TEST(Composition, ImageWithoutPixelMemoryIsLeftAlone) {
  const BgraRaster raster = rasterOf(2, 2, Bytes(16, 200));
  DibImage never;  // never created
  composeMaskPair(raster, never);
  EXPECT_EQ(never.pixels, nullptr);

  DibImage refused;  // a create that could not make the bitmap leaves it empty too
  EXPECT_EQ(refused.create(-4, 2, 24), 0);
  composeMaskPair(raster, refused);
  EXPECT_EQ(refused.pixels, nullptr);
  EXPECT_EQ(refused.infoBlock, nullptr);
}

}  // namespace
}  // namespace maskpair
