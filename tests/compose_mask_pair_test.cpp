// composeMaskPair: where each decoded pixel lands in the bottom-up pixel memory, what
// its alpha makes of its colour and mask, that nothing outside its places is touched,
// and that a picture handed over whole, row by row or pass by pass (interlaced) makes
// the same bitmap; then the in-memory conversion of PNG files, which composes as it
// decodes.

#include "convert/compose_mask_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/dib_image.h"
#include "convert/bgra_raster.h"
#include "convert/png_file_converter.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"

namespace maskpair {
namespace {

// The mask pair of the PNG file image at `data` (`size` bytes), libpng's words dropped.
ConvertOutcome makeMaskPair(const std::uint8_t* data, std::size_t size, DibImage& image) {
  PngInput input{data, data + size};
  PngDiagnostics libpngWords;
  return makeMaskPair(input, image, libpngWords);
}

using testing::operator<<;

using testing::Bgra;
using testing::Bytes;

constexpr std::uint8_t kUntouched = 0xA5;

// A raster over the pixel bytes `bgra`, which must outlive it.
BgraRaster rasterOver(std::uint32_t width, std::uint32_t height, const Bytes& bgra,
                      RasterPlacement placement = {}) {
  return BgraRaster{width, height, bgra.data(), placement};
}

Bytes bytesOf(const std::vector<Bgra>& pixels) {
  Bytes bytes;
  for (const Bgra& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

// An image created as the conversion creates it for a picture of width x height, its
// pixel memory filled with kUntouched, so that every byte composition writes shows.
void createForPicture(DibImage& image, std::uint32_t width, std::uint32_t height) {
  ASSERT_EQ(image.create(static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(height), 24), 1);
  std::memset(image.pixels, kUntouched, static_cast<std::size_t>(image.imageSize));
}

Bytes pixelMemory(const DibImage& image) {
  return Bytes(image.pixels, image.pixels + image.imageSize);
}

// What the bitmap in memory must hold: the expected file without its headers.
Bytes expectedPixelMemory(std::uint32_t width, std::uint32_t height, const std::vector<Bgra>& pixels) {
  const Bytes file = testing::expectedMaskPairBmp(width, height, pixels);
  return Bytes(file.begin() + kBmpHeaderBytes, file.end());
}

// The same with the pad bytes at the end of each row as createForPicture left them.
Bytes expectedOverUntouched(std::uint32_t width, std::uint32_t height, const std::vector<Bgra>& pixels) {
  Bytes memory = expectedPixelMemory(width, height, pixels);
  const std::size_t stride = memory.size() / (height == 0 ? 1 : height);
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t at = 6 * std::size_t{width}; at < stride; ++at) memory[row * stride + at] = kUntouched;
  }
  return memory;
}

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

// The suite runs this program a second time on an emulated processor without SSSE3
// (scripts/run_without_ssse3.sh), so that the plain composition, which a processor
// with SSSE3 never takes, meets every case here too. That run must really be on such
// a processor, or it would test the fast path twice.
TEST(ComposeMaskPair, RunsOnTheProcessorTheRunAsksFor) {
  if (std::getenv("MASKPAIR_TEST_WITHOUT_SSSE3") == nullptr) return;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(__builtin_cpu_supports("ssse3"), 0);
#endif
}

TEST(ComposeMaskPair, WorkedThreeByTwoExample) {
  const Bytes pixels = {10, 20, 30, 255, 40, 50, 60, 0,   70, 80, 90, 128,  // top row
                        1,  2,  3,  1,   4,  5,  6,  254, 7,  8,  9,  0};   // bottom row
  DibImage image;
  createForPicture(image, 3, 2);
  composeMaskPair(rasterOver(3, 2, pixels), image);
  const Bytes expected = {
      // memory row 0, the picture's bottom row: colour half, mask half, 2 pad bytes
      1, 2, 3, 4, 5, 6, 0, 255, 0, 254, 254, 254, 1, 1, 1, 255, 255, 255, kUntouched, kUntouched,
      // memory row 1, the picture's top row
      10, 20, 30, 0, 255, 0, 70, 80, 90, 0, 0, 0, 255, 255, 255, 127, 127, 127, kUntouched, kUntouched};
  EXPECT_EQ(pixelMemory(image), expected);
}

TEST(ComposeMaskPair, EvenWidthLeavesNoBytesAfterTheMaskHalf) {
  const Bytes pixels = {10, 20, 30, 255, 40, 50, 60, 0};
  DibImage image;
  createForPicture(image, 2, 1);
  composeMaskPair(rasterOver(2, 1, pixels), image);
  EXPECT_EQ(pixelMemory(image), (Bytes{10, 20, 30, 0, 255, 0, 0, 0, 0, 255, 255, 255}));
}

struct AlphaCase {
  const char* name;
  Bgra stored;  // blue, green, red, alpha in the raster
  Bytes row;    // the one memory row of the 1 x 1 mask pair: colour, mask, 2 pad bytes
};

class ComposeMaskPairAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(ComposeMaskPairAlpha, GivesColourAndMask) {
  const AlphaCase& c = GetParam();
  const Bytes pixels(c.stored.begin(), c.stored.end());
  DibImage image;
  createForPicture(image, 1, 1);
  composeMaskPair(rasterOver(1, 1, pixels), image);
  Bytes expected = c.row;
  expected[6] = expected[7] = kUntouched;
  EXPECT_EQ(pixelMemory(image), expected);
}

// Alpha 0 paints the key colour whatever was stored; every other alpha keeps the stored
// colour unchanged, not multiplied, and only the mask carries it.
INSTANTIATE_TEST_SUITE_P(
    Table, ComposeMaskPairAlpha,
    ::testing::Values(
        AlphaCase{.name = "Alpha0", .stored = {200, 100, 50, 0}, .row = {0, 255, 0, 255, 255, 255, 0, 0}},
        AlphaCase{
            .name = "Alpha0White", .stored = {255, 255, 255, 0}, .row = {0, 255, 0, 255, 255, 255, 0, 0}},
        AlphaCase{.name = "Alpha0Black", .stored = {0, 0, 0, 0}, .row = {0, 255, 0, 255, 255, 255, 0, 0}},
        AlphaCase{.name = "Alpha1", .stored = {200, 100, 50, 1}, .row = {200, 100, 50, 254, 254, 254, 0, 0}},
        AlphaCase{
            .name = "Alpha1KeyColour", .stored = {0, 255, 0, 1}, .row = {0, 255, 0, 254, 254, 254, 0, 0}},
        AlphaCase{
            .name = "Alpha128", .stored = {200, 100, 50, 128}, .row = {200, 100, 50, 127, 127, 127, 0, 0}},
        AlphaCase{.name = "Alpha254", .stored = {200, 100, 50, 254}, .row = {200, 100, 50, 1, 1, 1, 0, 0}},
        AlphaCase{.name = "Alpha255", .stored = {200, 100, 50, 255}, .row = {200, 100, 50, 0, 0, 0, 0, 0}}),
    testing::NamedAfterCase());

struct EmptyCase {
  std::uint32_t width;  // of the raster
  std::uint32_t height;
};

void PrintTo(const EmptyCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height;
}

class ComposeMaskPairEmpty : public ::testing::TestWithParam<EmptyCase> {};

// Rows of 0 bytes or no rows at all: no pixel byte to write, in an image that has
// bytes to spoil.
TEST_P(ComposeMaskPairEmpty, WritesNothing) {
  const EmptyCase& c = GetParam();
  const Bytes none(4, 0);
  DibImage image;
  createForPicture(image, 4, 3);
  composeMaskPair(rasterOver(c.width, c.height, none), image);
  EXPECT_EQ(pixelMemory(image), Bytes(static_cast<std::size_t>(image.imageSize), kUntouched));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ComposeMaskPairEmpty,
                         ::testing::Values(EmptyCase{0, 3}, EmptyCase{4, 0}, EmptyCase{0, 0}),
                         [](const auto& c) {
                           return std::to_string(c.param.width) + "x" + std::to_string(c.param.height);
                         });

// The image of an empty picture has no pixel byte at all; one that was never created,
// or whose creation failed, has no pixel memory. Composing into them must not write
// (a sanitizer build catches any write).
TEST(ComposeMaskPair, ImageWithoutPixelBytesIsLeftAlone) {
  const Bytes pixels(16, 200);
  for (const auto& [width, height] : {std::pair{0u, 3u}, std::pair{4u, 0u}}) {
    DibImage empty;
    ASSERT_EQ(empty.create(static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(height), 24), 1);
    composeMaskPair(rasterOver(width, height, pixels), empty);
    EXPECT_EQ(empty.imageSize, 0);
  }
  DibImage never;
  composeMaskPair(rasterOver(2, 2, pixels), never);
  DibImage refused;
  EXPECT_EQ(refused.create(-4, 2, 24), 0);
  composeMaskPair(rasterOver(2, 2, pixels), refused);
  EXPECT_EQ(refused.infoBlock, nullptr);
}

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

std::string sizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// The Adam7 passes written out from the PNG format's table: the first column and row
// of each pass and the steps between them.
const RasterPlacement kAdam7Passes[7] = {
    {.firstColumn = 0, .columnStep = 8, .firstRow = 0, .rowStep = 8},
    {.firstColumn = 4, .columnStep = 8, .firstRow = 0, .rowStep = 8},
    {.firstColumn = 0, .columnStep = 4, .firstRow = 4, .rowStep = 8},
    {.firstColumn = 2, .columnStep = 4, .firstRow = 0, .rowStep = 4},
    {.firstColumn = 0, .columnStep = 2, .firstRow = 2, .rowStep = 4},
    {.firstColumn = 1, .columnStep = 2, .firstRow = 0, .rowStep = 2},
    {.firstColumn = 0, .columnStep = 1, .firstRow = 1, .rowStep = 2},
};

// The pixels of `pixels` (width x height) at the places `at` names, as one raster.
Bytes partOf(const std::vector<Bgra>& pixels, std::uint32_t width, std::uint32_t height,
             const RasterPlacement& at, std::uint32_t& columns, std::uint32_t& rows) {
  columns = width > at.firstColumn ? (width - at.firstColumn + at.columnStep - 1) / at.columnStep : 0;
  rows = height > at.firstRow ? (height - at.firstRow + at.rowStep - 1) / at.rowStep : 0;
  Bytes part;
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < columns; ++x) {
      const Bgra& pixel =
          pixels[std::size_t{at.firstRow + y * at.rowStep} * width + at.firstColumn + x * at.columnStep];
      part.insert(part.end(), pixel.begin(), pixel.end());
    }
  }
  return part;
}

enum class HandOver { Whole, RowByRow, PassByPass, PassRowByPassRow };

// The picture composed into `image` as `how` says; every way must make the same bitmap.
void composeHandedOver(const std::vector<Bgra>& pixels, Size size, HandOver how, DibImage& image) {
  const Bytes whole = bytesOf(pixels);
  switch (how) {
    case HandOver::Whole: composeMaskPair(rasterOver(size.width, size.height, whole), image); break;
    case HandOver::RowByRow:
      for (std::uint32_t y = 0; y < size.height; ++y) {
        const Bytes row(whole.begin() + std::ptrdiff_t{4} * size.width * y,
                        whole.begin() + std::ptrdiff_t{4} * size.width * (y + 1));
        composeMaskPair(rasterOver(size.width, 1, row, {.firstRow = y}), image);
      }
      break;
    case HandOver::PassByPass:
    case HandOver::PassRowByPassRow:
      for (const RasterPlacement& pass : kAdam7Passes) {
        std::uint32_t columns = 0, rows = 0;
        const Bytes part = partOf(pixels, size.width, size.height, pass, columns, rows);
        if (how == HandOver::PassByPass) {
          composeMaskPair(rasterOver(columns, rows, part, pass), image);
          continue;
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
          RasterPlacement at = pass;
          at.firstRow = pass.firstRow + y * pass.rowStep;
          const Bytes row(part.begin() + std::ptrdiff_t{4} * columns * y,
                          part.begin() + std::ptrdiff_t{4} * columns * (y + 1));
          composeMaskPair(rasterOver(columns, 1, row, at), image);
        }
      }
      break;
  }
}

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

class ComposeMaskPairSizes : public ::testing::TestWithParam<Size> {};

TEST_P(ComposeMaskPairSizes, EveryWayOfHandingOverGivesTheExpectedBitmap) {
  const Size size = GetParam();
  const std::vector<Bgra> pixels = testPixels(size.width, size.height);
  const Bytes expected = expectedOverUntouched(size.width, size.height, pixels);
  for (const auto& [how, name] :
       {std::pair{HandOver::Whole, "whole"}, std::pair{HandOver::RowByRow, "row by row"},
        std::pair{HandOver::PassByPass, "pass by pass"},
        std::pair{HandOver::PassRowByPassRow, "pass row by pass row"}}) {
    SCOPED_TRACE(name);
    DibImage image;
    createForPicture(image, size.width, size.height);
    composeHandedOver(pixels, size, how, image);
    EXPECT_EQ(pixelMemory(image), expected);
  }
}

// 16 pixels make one block of the fast path; sizes up to 9 leave Adam7 passes empty
// or partly filled; the last size gives a bitmap of 4 MiB and more, which has a
// mapping of its own.
INSTANTIATE_TEST_SUITE_P(Widths, ComposeMaskPairSizes,
                         ::testing::Values(Size{1, 1}, Size{2, 3}, Size{3, 5}, Size{5, 2}, Size{7, 9},
                                           Size{9, 7}, Size{15, 2}, Size{16, 2}, Size{17, 3}, Size{31, 2},
                                           Size{32, 2}, Size{33, 2}, Size{48, 1}, Size{63, 5}, Size{256, 4},
                                           Size{1001, 700}),
                         sizeName);

// One row at a time in the middle of a picture: only its own colour and mask bytes
// change, for every width on both sides of the fast path's blocks and for spaced pixels.
TEST(ComposeMaskPair, WritesNothingBesideTheRowsPlaces) {
  constexpr std::uint32_t kHeight = 3;
  for (std::uint32_t width = 1; width < 40; ++width) {
    for (const std::uint32_t step : {1u, 2u, 4u, 8u}) {
      for (std::uint32_t first = 0; first < step && first < width; ++first) {
        SCOPED_TRACE("width " + std::to_string(width) + ", step " + std::to_string(step) + ", first " +
                     std::to_string(first));
        const std::uint32_t columns = (width - first + step - 1) / step;
        const std::vector<Bgra> row = testPixels(columns, 1);
        DibImage image;
        createForPicture(image, width, kHeight);
        composeMaskPair(rasterOver(columns, 1, bytesOf(row), {first, step, 1, 1}), image);

        Bytes expected(static_cast<std::size_t>(image.imageSize), kUntouched);
        const std::size_t memoryRow =
            static_cast<std::size_t>(image.imageSize) / kHeight;  // picture row 1 of 3
        for (std::uint32_t x = 0; x < columns; ++x) {
          const Bgra& p = row[x];
          const std::size_t colour = memoryRow + 3 * std::size_t{first + x * step};
          const bool key = p[3] == 0;
          expected[colour] = key ? 0 : p[0];
          expected[colour + 1] = key ? 255 : p[1];
          expected[colour + 2] = key ? 0 : p[2];
          for (int k = 0; k < 3; ++k)
            expected[colour + 3 * std::size_t{width} + k] = static_cast<std::uint8_t>(255 - p[3]);
        }
        ASSERT_EQ(pixelMemory(image), expected);
      }
    }
  }
}

struct OutsideCase {
  const char* name;
  std::uint32_t width, height;  // of the raster, in a picture of 4 x 3
  RasterPlacement placement;
};

class ComposeMaskPairOutside : public ::testing::TestWithParam<OutsideCase> {};

// A raster with a pixel beyond the picture's last column or row is not composed at
// all: nothing of it may land in another row or past the pixel memory.
TEST_P(ComposeMaskPairOutside, WritesNothing) {
  const OutsideCase& c = GetParam();
  const Bytes pixels(std::size_t{c.width} * c.height * 4, 200);
  DibImage image;
  createForPicture(image, 4, 3);
  composeMaskPair(rasterOver(c.width, c.height, pixels, c.placement), image);
  EXPECT_EQ(pixelMemory(image), Bytes(static_cast<std::size_t>(image.imageSize), kUntouched));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeMaskPairOutside,
    ::testing::Values(OutsideCase{"TooWide", 5, 1, {}}, OutsideCase{"TooHigh", 4, 4, {}},
                      OutsideCase{"StartsPastTheLastColumn", 1, 1, {.firstColumn = 4}},
                      OutsideCase{"StepsPastTheLastColumn", 2, 1, {.firstColumn = 1, .columnStep = 4}},
                      OutsideCase{"StartsPastTheLastRow", 4, 1, {.firstRow = 3}},
                      OutsideCase{"StepsPastTheLastRow", 4, 2, {.firstRow = 1, .rowStep = 2}}),
    testing::NamedAfterCase());

class MaskPairInMemory : public ::testing::TestWithParam<bool> {};

// Rows composed into their places as they are decoded, pass by pass for an
// interlaced picture: the bitmap is the same.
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

std::string interlaceName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Adam7" : "None";
}

INSTANTIATE_TEST_SUITE_P(Interlacing, MaskPairInMemory, ::testing::Bool(), interlaceName);

// A file image held in memory (as the fuzzer hands one over) meets the same signature
// test as a file on disk: what fails it is no PNG file, not a damaged one, and no
// bitmap is made for it.
TEST(MaskPairInMemory, ImageThatFailsTheSignatureTestIsNotAPngFile) {
  const Bytes png = testing::encodePng(testing::rgbaPicture(1, 1, {{1, 2, 3, 4}}));
  Bytes wrongFirstByte = png;
  wrongFirstByte[0] = 0x89 ^ 0x40;
  const std::string text = "plain text, longer than a signature\n";
  for (const auto& [label, bytes] : std::vector<std::pair<const char*, Bytes>>{
           {"empty", {}}, {"text", Bytes(text.begin(), text.end())}, {"first byte wrong", wrongFirstByte}}) {
    SCOPED_TRACE(label);
    DibImage image;
    EXPECT_EQ(makeMaskPair(bytes.data(), bytes.size(), image), ConvertOutcome::NotAPngFile);
    EXPECT_EQ(image.infoBlock, nullptr);
  }
}

}  // namespace
}  // namespace maskpair
