// One file through convertPngFile in a fresh folder: every kind of PNG, made in code,
// must give the mask pair of exactly the raster that its colour type, bit depth and
// transparency call for; and the file side of a conversion: naming, the folder "out",
// replacing an older bitmap, and files that are not PNG files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/compose_mask_pair.h"
#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one_file.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/recording_console.h"
#include "tests/support/reference_png.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bgra;
using testing::Bytes;
using testing::currentFolder;
using testing::expectedMaskPairBmp;
using testing::fileExists;
using testing::folderExists;
using testing::listFolder;
using testing::PngPicture;
using testing::readBytes;
using testing::writeBytes;

using testing::RecordingConsole;

PngPicture picture(std::uint32_t width, int colorType, int bitDepth, std::vector<std::uint16_t> samples) {
  PngPicture p;
  p.width = width;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  p.height = static_cast<std::uint32_t>(samples.size() /
                                        (width * static_cast<std::size_t>(testing::channelsOf(colorType))));
  p.samples = std::move(samples);
  return p;
}

PngPicture withTransparent(PngPicture p, std::array<std::uint16_t, 3> colour) {
  p.transparentColour = colour;
  return p;
}

PngPicture withPalette(PngPicture p, std::vector<std::array<std::uint8_t, 3>> palette,
                       std::vector<std::uint8_t> alpha = {}) {
  p.palette = std::move(palette);
  p.paletteAlpha = std::move(alpha);
  return p;
}

// The PNG file `png` with a chunk `type` holding `data`, its CRC made right: it replaces
// the chunk of that type, or goes before the first IDAT when there is none. libpng's
// writer refuses some chunks that files in the wild carry.
Bytes withChunkData(const Bytes& png, const std::string& type, const Bytes& data) {
  std::vector<testing::PngChunk> chunks = testing::splitPng(png);
  const auto sameType =
      std::find_if(chunks.begin(), chunks.end(), [&](const auto& c) { return c.type == type; });
  if (sameType != chunks.end()) {
    sameType->data = data;
  } else {
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(testing::chunkIndex(chunks, "IDAT")),
                  testing::PngChunk{.type = type, .data = data});
  }
  return testing::joinPng(chunks);
}

// Whether `write` is a line on standard error telling what libpng said about `name`.
bool isLibpngLine(const testing::RecordedWrite& write, const std::string& name, std::string_view kind) {
  return write.toErr && write.pieces.size() >= 4 && write.pieces[0].bytes == name &&
         write.pieces[2].bytes == kind && write.pieces[3].verbatim;
}

class Conversion : public testing::InTempDir {
 protected:
  // Converts `file` as x.png and returns out/x.bmp; nothing may be said about it but
  // libpng's warnings.
  Bytes convert(const Bytes& file, const std::string& name = "x.png") {
    writeBytes(name, file);
    const std::string before = currentFolder();
    RecordingConsole console;
    EXPECT_EQ(testing::convertAndReport(name.c_str(), console), ConvertOutcome::Converted);
    for (const testing::RecordedWrite& write : console.writes) {
      EXPECT_TRUE(isLibpngLine(write, name, messages::kLibpngWarning)) << write.pieces.at(0).bytes;
    }
    EXPECT_EQ(currentFolder(), before);
    return readBytes("out/" + name.substr(0, name.size() - 3) + "bmp");
  }
};

// ---------------------------------------------------------------------------------
// Colour type x bit depth x tRNS -> the raster, byte for byte.

struct RasterCase {
  std::string name;
  PngPicture png;
  std::vector<Bgra> raster;  // B, G, R, A of every pixel, top row first
  Bytes trnsOnDisk;          // when set, the file's tRNS data, in place of what the writer wrote
};

const std::vector<std::array<std::uint8_t, 3>> kFourColours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};

std::vector<RasterCase> rasterCases() {
  std::vector<std::array<std::uint8_t, 3>> ramp;
  for (int i = 0; i < 256; ++i) {
    ramp.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)});
  }
  return {
      // Grey without tRNS: replicated to 8 bits, alpha 0.
      {"Grey1",
       picture(4, 0, 1, {0, 1, 1, 0}),
       {{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}},
       {}},
      {"Grey2",
       picture(4, 0, 2, {0, 1, 2, 3}),
       {{0, 0, 0, 0}, {85, 85, 85, 0}, {170, 170, 170, 0}, {255, 255, 255, 0}},
       {}},
      {"Grey4", picture(3, 0, 4, {0, 5, 15}), {{0, 0, 0, 0}, {85, 85, 85, 0}, {255, 255, 255, 0}}, {}},
      {"Grey8", picture(3, 0, 8, {0, 77, 255}), {{0, 0, 0, 0}, {77, 77, 77, 0}, {255, 255, 255, 0}}, {}},
      {"Grey16", picture(2, 0, 16, {0x1234, 0xABCD}), {{0x12, 0x12, 0x12, 0}, {0xAB, 0xAB, 0xAB, 0}}, {}},
      // Grey with tRNS: 0 for the transparent value, 255 for every other.
      {"Grey1Trns",
       withTransparent(picture(2, 0, 1, {0, 1}), {1, 0, 0}),
       {{0, 0, 0, 255}, {255, 255, 255, 0}},
       {}},
      {"Grey2Trns",
       withTransparent(picture(4, 0, 2, {0, 1, 2, 3}), {2, 0, 0}),
       {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 0}, {255, 255, 255, 255}},
       {}},
      {"Grey4Trns5",
       withTransparent(picture(3, 0, 4, {5, 6, 15}), {5, 0, 0}),
       {{0x55, 0x55, 0x55, 0}, {0x66, 0x66, 0x66, 255}, {0xff, 0xff, 0xff, 255}},
       {}},
      // A tRNS value with bits above the depth counts with its low bits only.
      {"Grey4TrnsOutOfRange",
       withTransparent(picture(3, 0, 4, {5, 6, 15}), {5, 0, 0}),
       {{0x55, 0x55, 0x55, 0}, {0x66, 0x66, 0x66, 255}, {0xff, 0xff, 0xff, 255}},
       {0x00, 0x15}},
      {"Grey8Trns",
       withTransparent(picture(3, 0, 8, {0x33, 0x34, 0x33, 0, 255, 0x33}), {0x33, 0, 0}),
       {{0x33, 0x33, 0x33, 0},
        {0x34, 0x34, 0x34, 255},
        {0x33, 0x33, 0x33, 0},
        {0, 0, 0, 255},
        {255, 255, 255, 255},
        {0x33, 0x33, 0x33, 0}},
       {}},
      // At 16 bits the whole sample is compared, before only its high byte is kept.
      {"Grey16Trns",
       withTransparent(picture(4, 0, 16, {0x1234, 0x1235, 0x12FF, 0xABCD}), {0x1234, 0, 0}),
       {{0x12, 0x12, 0x12, 0}, {0x12, 0x12, 0x12, 255}, {0x12, 0x12, 0x12, 255}, {0xAB, 0xAB, 0xAB, 255}},
       {}},
      // Truecolour: blue first, alpha 0 without tRNS.
      {"Rgb8", picture(2, 2, 8, {1, 2, 3, 250, 128, 7}), {{3, 2, 1, 0}, {7, 128, 250, 0}}, {}},
      {"Rgb16",
       picture(2, 2, 16, {0x1100, 0x2200, 0x3300, 0xFFEE, 0x0102, 0x8081}),
       {{0x33, 0x22, 0x11, 0}, {0x80, 0x01, 0xFF, 0}},
       {}},
      {"Rgb8Trns",
       withTransparent(picture(3, 2, 8, {1, 2, 3, 1, 2, 4, 9, 9, 9}), {1, 2, 3}),
       {{3, 2, 1, 0}, {4, 2, 1, 255}, {9, 9, 9, 255}},
       {}},
      {"Rgb8TrnsOutOfRange",
       withTransparent(picture(3, 2, 8, {1, 2, 3, 1, 2, 4, 9, 9, 9}), {1, 2, 3}),
       {{3, 2, 1, 0}, {4, 2, 1, 255}, {9, 9, 9, 255}},
       {0x01, 0x01, 0xff, 0x02, 0x7f, 0x03}},
      {"Rgb16Trns",
       withTransparent(picture(4, 2, 16,
                               {0x1100, 0x2200, 0x3300, 0x1100, 0x2200, 0x3301, 0x11FF, 0x2200, 0x3300,
                                0x5566, 0x6677, 0x7788}),
                       {0x1100, 0x2200, 0x3300}),
       {{0x33, 0x22, 0x11, 0}, {0x33, 0x22, 0x11, 255}, {0x33, 0x22, 0x11, 255}, {0x77, 0x66, 0x55, 255}},
       {}},
      // Palette: the entry's colour, alpha 0 without tRNS; past the palette, black.
      {"Palette1",
       withPalette(picture(3, 3, 1, {1, 0, 1}), {{255, 0, 0}, {0, 0, 255}}),
       {{255, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}},
       {}},
      {"Palette2",
       withPalette(picture(4, 3, 2, {3, 2, 1, 0}), kFourColours),
       {{12, 11, 10, 0}, {9, 8, 7, 0}, {6, 5, 4, 0}, {3, 2, 1, 0}},
       {}},
      {"Palette4",
       withPalette(picture(3, 3, 4, {2, 0, 1}), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
       {{9, 8, 7, 0}, {3, 2, 1, 0}, {6, 5, 4, 0}},
       {}},
      {"Palette8",
       withPalette(picture(3, 3, 8, {0, 127, 255}), ramp),
       {{0, 255, 0, 0}, {63, 128, 127, 0}, {127, 0, 255, 0}},
       {}},
      {"Palette8PastThePalette",
       withPalette(picture(2, 3, 8, {1, 5}), kFourColours),
       {{6, 5, 4, 0}, {0, 0, 0, 0}},
       {}},
      // Palette with tRNS: the entry's alpha, 255 past the list, black past the palette.
      {"Palette8TrnsShorterThanPalette",
       withPalette(picture(5, 3, 8, {0, 1, 2, 3, 5}), kFourColours, {10, 128}),
       {{3, 2, 1, 10}, {6, 5, 4, 128}, {9, 8, 7, 255}, {12, 11, 10, 255}, {0, 0, 0, 255}},
       {}},
      {"Palette4TrnsShorterThanPalette",
       withPalette(picture(5, 3, 4, {0, 1, 2, 3, 5}), kFourColours, {10, 128}),
       {{3, 2, 1, 10}, {6, 5, 4, 128}, {9, 8, 7, 255}, {12, 11, 10, 255}, {0, 0, 0, 255}},
       {}},
      {"Palette1Trns",
       withPalette(picture(2, 3, 1, {0, 1}), {{1, 2, 3}, {4, 5, 6}}, {0}),
       {{3, 2, 1, 0}, {6, 5, 4, 255}},
       {}},
      // Grey with alpha: Y, Y, Y, A.
      {"GreyAlpha8",
       picture(3, 4, 8, {10, 0, 20, 128, 30, 255}),
       {{10, 10, 10, 0}, {20, 20, 20, 128}, {30, 30, 30, 255}},
       {}},
      {"GreyAlpha16",
       picture(2, 4, 16, {0x1234, 0x5678, 0xFFFF, 0x00FF}),
       {{0x12, 0x12, 0x12, 0x56}, {0xFF, 0xFF, 0xFF, 0x00}},
       {}},
      // Truecolour with alpha: B, G, R, A, the colour not multiplied.
      {"Rgba8", picture(2, 6, 8, {1, 2, 3, 4, 200, 100, 50, 128}), {{3, 2, 1, 4}, {50, 100, 200, 128}}, {}},
      {"Rgba16", picture(1, 6, 16, {0x0102, 0x0304, 0x0506, 0x0708}), {{0x05, 0x03, 0x01, 0x07}}, {}},
      // A tRNS that does not fit the picture is no valid tRNS: it changes nothing.
      {"GreyAlpha8TrnsIgnored",
       picture(3, 4, 8, {10, 0, 20, 128, 30, 255}),
       {{10, 10, 10, 0}, {20, 20, 20, 128}, {30, 30, 30, 255}},
       {0x00, 0x0A}},
      {"Rgba8TrnsIgnored",
       picture(2, 6, 8, {1, 2, 3, 4, 200, 100, 50, 128}),
       {{3, 2, 1, 4}, {50, 100, 200, 128}},
       {0, 1, 0, 2, 0, 3}},
      {"Grey8TrnsOfWrongLength",
       picture(2, 0, 8, {0x33, 0x34}),
       {{0x33, 0x33, 0x33, 0}, {0x34, 0x34, 0x34, 0}},
       {0x00, 0x33, 0x00}},
      {"PaletteTrnsLongerThanPalette",
       withPalette(picture(2, 3, 1, {0, 1}), {{1, 2, 3}, {4, 5, 6}}),
       {{3, 2, 1, 0}, {6, 5, 4, 0}},
       {10, 20, 30}},
      // Two rows: the raster's first row is the picture's top row.
      {"Rgba8TwoRows", picture(1, 6, 8, {1, 2, 3, 255, 4, 5, 6, 0}), {{3, 2, 1, 255}, {6, 5, 4, 0}}, {}},
  };
}

class RasterContents : public Conversion, public ::testing::WithParamInterface<RasterCase> {};

TEST_P(RasterContents, MaskPairHoldsTheExpectedRaster) {
  const RasterCase& c = GetParam();
  ASSERT_EQ(c.raster.size(), std::size_t{c.png.width} * c.png.height);
  Bytes file = testing::encodePng(c.png);
  if (!c.trnsOnDisk.empty()) file = withChunkData(file, "tRNS", c.trnsOnDisk);
  EXPECT_EQ(convert(file), expectedMaskPairBmp(c.png.width, c.png.height, c.raster));

  // The same rasters, worked out by hand, hold the reference decoder to the rules too.
  testing::ReferencePicture reference;
  std::string why;
  ASSERT_TRUE(testing::decodeReferencePng(file, reference, why)) << why;
  EXPECT_EQ(reference.pixels, c.raster) << "the reference decoder disagrees";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RasterContents, ::testing::ValuesIn(rasterCases()),
                         testing::NamedAfterCase());

// ---------------------------------------------------------------------------------
// The same picture stored differently gives the same bitmap.

// A picture of `width` x `height` whose samples run through many values. Grey and
// truecolour get a tRNS of 0, so that the pixels of other values are opaque and their
// colour reaches the bitmap instead of the key colour; a palette gets a tRNS list that
// stops short of its end.
PngPicture busyPicture(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  const auto channels = static_cast<std::uint32_t>(testing::channelsOf(colorType));
  std::uint32_t top = (1u << bitDepth) - 1;  // the largest sample
  if (colorType == 3 && top > 11) top = 11;  // the last palette entry
  for (std::uint32_t i = 0; i < width * height * channels; ++i) {
    p.samples.push_back(static_cast<std::uint16_t>((i * 37 + i / 5) % (top + 1)));
  }
  if (colorType == 0 || colorType == 2) p.transparentColour = std::array<std::uint16_t, 3>{0, 0, 0};
  if (colorType == 3) {
    for (std::uint32_t k = 0; k <= top; ++k) {
      p.palette.push_back({static_cast<std::uint8_t>(20 * k), static_cast<std::uint8_t>(255 - 7 * k),
                           static_cast<std::uint8_t>(k * k)});
    }
    p.paletteAlpha = {0, 1, 127, 254};
    p.paletteAlpha.resize(std::min<std::size_t>(p.paletteAlpha.size(), top));
  }
  return p;
}

struct Kind {
  int colorType;
  int bitDepth;
};

void PrintTo(const Kind& k, std::ostream* out) {
  *out << "type " << k.colorType << " depth " << k.bitDepth;
}

std::string kindName(const Kind& k) {
  const char* types[] = {"Grey", "", "Rgb", "Palette", "GreyAlpha", "", "Rgba"};
  return types[k.colorType] + std::to_string(k.bitDepth);
}

const Kind kEveryKind[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

class Interlacing : public Conversion, public ::testing::WithParamInterface<Kind> {};

// 13 x 11 leaves every Adam7 pass partly filled and needs row padding in the bitmap.
TEST_P(Interlacing, InterlacedGivesTheSameBitmapAsNotInterlaced) {
  const PngPicture plain = busyPicture(13, 11, GetParam().colorType, GetParam().bitDepth);
  PngPicture interlaced = plain;
  interlaced.interlaced = true;
  const Bytes plainFile = testing::encodePng(plain);
  const Bytes plainBmp = convert(plainFile, "plain.png");
  const Bytes interlacedBmp = convert(testing::encodePng(interlaced), "interlaced.png");
  ASSERT_FALSE(plainBmp.empty());
  EXPECT_TRUE(interlacedBmp == plainBmp);

  // And both are what the reference decoder makes of the picture.
  testing::ReferencePicture reference;
  std::string why;
  ASSERT_TRUE(testing::decodeReferencePng(plainFile, reference, why)) << why;
  EXPECT_TRUE(plainBmp == expectedMaskPairBmp(reference.width, reference.height, reference.pixels));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Interlacing, ::testing::ValuesIn(kEveryKind),
                         [](const auto& kind) { return kindName(kind.param); });

class InterlacingSmallSizes : public Conversion, public ::testing::WithParamInterface<Kind> {};

// Every size up to 9 x 9: below 8 columns or rows some Adam7 passes have no pixel
// (1 x 1 holds only the first pass), and past that each pass is partly filled.
TEST_P(InterlacingSmallSizes, InterlacedGivesTheReferenceBitmapAtEverySize) {
  for (std::uint32_t width = 1; width <= 9; ++width) {
    for (std::uint32_t height = 1; height <= 9; ++height) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      PngPicture interlaced = busyPicture(width, height, GetParam().colorType, GetParam().bitDepth);
      interlaced.interlaced = true;
      const Bytes file = testing::encodePng(interlaced);
      testing::ReferencePicture reference;
      std::string why;
      ASSERT_TRUE(testing::decodeReferencePng(file, reference, why)) << why;
      ASSERT_TRUE(reference.interlaced);
      ASSERT_TRUE(convert(file) == expectedMaskPairBmp(width, height, reference.pixels));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, InterlacingSmallSizes, ::testing::ValuesIn(kEveryKind),
                         [](const auto& kind) { return kindName(kind.param); });

class SixteenBits : public Conversion, public ::testing::WithParamInterface<int> {};

// The 16-bit picture's low bytes vary and must not matter. For grey and truecolour,
// the samples whose high byte is 0 get the low byte of the tRNS value, so that the same
// pixels are transparent at both depths.
TEST_P(SixteenBits, GiveTheSameBitmapAsTheirHighBytesAtEightBits) {
  const int colorType = GetParam();
  const PngPicture eight = busyPicture(7, 5, colorType, 8);
  constexpr std::uint16_t kTransparentLowByte = 0x5A;
  PngPicture sixteen = eight;
  sixteen.bitDepth = 16;
  for (std::size_t i = 0; i < sixteen.samples.size(); ++i) {
    const std::uint16_t high = eight.samples[i];
    const auto low = static_cast<std::uint16_t>(high == 0 ? kTransparentLowByte : (i * 91 + 13) & 0xff);
    sixteen.samples[i] = static_cast<std::uint16_t>(high << 8 | low);
  }
  if (sixteen.transparentColour) {
    sixteen.transparentColour =
        std::array<std::uint16_t, 3>{kTransparentLowByte, kTransparentLowByte, kTransparentLowByte};
  }
  const Bytes eightBmp = convert(testing::encodePng(eight), "eight.png");
  ASSERT_FALSE(eightBmp.empty());
  EXPECT_TRUE(convert(testing::encodePng(sixteen), "sixteen.png") == eightBmp);
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, SixteenBits, ::testing::Values(0, 2, 4, 6), [](const auto& type) {
  return kindName({type.param, 16});
});

// ---------------------------------------------------------------------------------
// Names, the folder "out" and an older bitmap.

const std::vector<Bgra> kTwoPixels = {{10, 20, 30, 255}, {40, 50, 60, 0}};

Bytes twoPixelPng() {
  return testing::encodePng(testing::rgbaPicture(2, 1, kTwoPixels));
}

TEST_F(Conversion, CapitalExtensionGivesASmallLetterBmp) {
  EXPECT_EQ(convert(twoPixelPng(), "Photo.PNG"), expectedMaskPairBmp(2, 1, kTwoPixels));
  EXPECT_EQ(listFolder("out"), std::vector<std::string>{"Photo.bmp"});
  EXPECT_EQ(listFolder("."), (std::vector<std::string>{"Photo.PNG", "out"}));
}

TEST_F(Conversion, ExistingOutFolderIsReusedAndAnOlderBitmapReplaced) {
  ASSERT_TRUE(std::filesystem::create_directory("out"));
  writeBytes("out/x.bmp", Bytes(5000, 0xAA));
  writeBytes("out/other.bmp", Bytes{1, 2, 3});
  const Bytes bmp = convert(twoPixelPng());
  EXPECT_EQ(bmp, expectedMaskPairBmp(2, 1, kTwoPixels));
  EXPECT_EQ(readBytes("out/other.bmp"), (Bytes{1, 2, 3}));
  EXPECT_EQ(listFolder("out"), (std::vector<std::string>{"other.bmp", "x.bmp"}));
}

// ---------------------------------------------------------------------------------
// Files that are not PNG files.

struct NotPngCase {
  std::string name;
  Bytes bytes;
};

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::vector<NotPngCase> notPngCases() {
  Bytes wrongLastByte = twoPixelPng();
  wrongLastByte[7] = 0x0B;
  Bytes bmp = expectedMaskPairBmp(2, 1, kTwoPixels);
  return {
      {"Empty", {}},
      {"Text", textBytes("This is not a picture.\n")},
      {"SignatureWrongInItsLastByte", wrongLastByte},
      {"BmpFile", bmp},
      {"OneWrongByte", Bytes{0x88}},
  };
}

class NotAPngFile : public Conversion, public ::testing::WithParamInterface<NotPngCase> {};

TEST_P(NotAPngFile, GetsTheMessageOnStandardOutputAndNothingIsCreated) {
  writeBytes("x.png", GetParam().bytes);
  const std::string before = currentFolder();
  RecordingConsole console;
  EXPECT_EQ(testing::convertAndReport("x.png", console), ConvertOutcome::NotAPngFile);
  ASSERT_EQ(console.writes.size(), 1u);
  EXPECT_FALSE(console.writes[0].toErr);
  ASSERT_EQ(console.writes[0].pieces.size(), 1u);
  EXPECT_EQ(console.writes[0].pieces[0].bytes, std::string(messages::kNotAPngFile));
  EXPECT_FALSE(console.writes[0].pieces[0].verbatim) << "the message is the tool's own text";
  EXPECT_FALSE(fileExists("out"));
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"x.png"});
  EXPECT_EQ(currentFolder(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, NotAPngFile, ::testing::ValuesIn(notPngCases()), testing::NamedAfterCase());

// Only the bytes a file has are compared with the signature, so a file holding just its
// start passes that test; decoding then finds it cut short.
TEST_F(Conversion, FileHoldingOnlyTheStartOfTheSignatureIsDamagedNotRejected) {
  writeBytes("x.png", Bytes{137, 80, 78, 71});
  RecordingConsole console;
  EXPECT_EQ(testing::convertAndReport("x.png", console), ConvertOutcome::Damaged);
  // libpng's error, then the cause.
  ASSERT_EQ(console.writes.size(), 2u);
  EXPECT_TRUE(isLibpngLine(console.writes[0], "x.png", messages::kLibpngError));
  EXPECT_TRUE(console.writes[1].toErr);
  ASSERT_EQ(console.writes[1].pieces.size(), 3u);
  EXPECT_EQ(console.writes[1].pieces[0].bytes, "x.png");
  EXPECT_EQ(console.writes[1].pieces[2].bytes, std::string(messages::cause::kDamaged));
  EXPECT_FALSE(fileExists("out"));
}

// ---------------------------------------------------------------------------------
// Sizes: the tool's own rules decide which pictures it converts, not libpng's defaults.

enum class SizeVerdict { Converts, TooLarge, Damaged };

struct SizeCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  SizeVerdict verdict;
};

// A file with this header whose samples are all 0. The refused ones are refused from
// the header, so their image data need not match it.
Bytes fileOfSize(const SizeCase& c) {
  if (c.verdict == SizeVerdict::Converts) return testing::zeroPng(c.width, c.height, 8, 6);
  std::vector<testing::PngChunk> chunks = testing::splitPng(testing::zeroPng(1, 1, 8, 6));
  chunks[testing::chunkIndex(chunks, "IHDR")].data = testing::ihdrData(c.width, c.height, 8, 6);
  return testing::joinPng(chunks);
}

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height;
}

class SizeRules : public Conversion, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeRules, DecideWhatIsConvertedAndWhatIsTooLarge) {
  const SizeCase& c = GetParam();
  writeBytes("x.png", fileOfSize(c));
  RecordingConsole console;
  const ConvertOutcome outcome = testing::convertAndReport("x.png", console);
  if (c.verdict == SizeVerdict::Converts) {
    EXPECT_EQ(outcome, ConvertOutcome::Converted);
    EXPECT_EQ(console.writes.size(), 0u);
    const std::vector<Bgra> transparent(std::size_t{c.width} * c.height, Bgra{0, 0, 0, 0});
    EXPECT_TRUE(readBytes("out/x.bmp") == expectedMaskPairBmp(c.width, c.height, transparent));
    return;
  }
  EXPECT_EQ(outcome, c.verdict == SizeVerdict::TooLarge ? ConvertOutcome::TooLarge : ConvertOutcome::Damaged);
  // The cause line last; before it only what libpng said of a file it calls damaged.
  ASSERT_GE(console.writes.size(), 1u);
  const testing::RecordedWrite& causeLine = console.writes.back();
  for (std::size_t i = 0; i + 1 < console.writes.size(); ++i) {
    EXPECT_EQ(c.verdict, SizeVerdict::Damaged);
    EXPECT_TRUE(isLibpngLine(console.writes[i], "x.png", messages::kLibpngWarning) ||
                isLibpngLine(console.writes[i], "x.png", messages::kLibpngError));
  }
  ASSERT_EQ(causeLine.pieces.size(), 3u);
  EXPECT_TRUE(causeLine.toErr);
  EXPECT_EQ(causeLine.pieces[2].bytes,
            std::string(c.verdict == SizeVerdict::TooLarge ? messages::cause::kTooLarge
                                                           : messages::cause::kDamaged));
  EXPECT_FALSE(fileExists("out"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeRules,
    ::testing::Values(
        // Beyond the million rows or columns that libpng allows unless told otherwise.
        SizeCase{.name = "OneByAMillionAndOneRows",
                 .width = 1,
                 .height = 1000001,
                 .verdict = SizeVerdict::Converts},
        SizeCase{.name = "AMillionAndOneColumnsByOne",
                 .width = 1000001,
                 .height = 1,
                 .verdict = SizeVerdict::Converts},
        // The bitmap's row of 2 x 44739243 pixels would need more bits than a signed 32-bit count holds.
        SizeCase{.name = "RowBeyondTheBitmapsLimit",
                 .width = 44739243,
                 .height = 1,
                 .verdict = SizeVerdict::TooLarge},
        // 2^28 rows of 8 bytes: 2 GiB of pixel memory, one byte more than a BMP can say.
        SizeCase{.name = "RowsBeyondTheBitmapsLimit",
                 .width = 1,
                 .height = 268435456,
                 .verdict = SizeVerdict::TooLarge},
        // The largest sizes the PNG format allows are still a matter of the tool's rules...
        SizeCase{.name = "WidestPictureOfTheFormat",
                 .width = 0x7FFFFFFF,
                 .height = 1,
                 .verdict = SizeVerdict::TooLarge},
        SizeCase{.name = "HighestPictureOfTheFormat",
                 .width = 1,
                 .height = 0x7FFFFFFF,
                 .verdict = SizeVerdict::TooLarge},
        // ... and one beyond them is no PNG file to decode.
        SizeCase{.name = "WidthBeyondTheFormat",
                 .width = 0x80000000,
                 .height = 1,
                 .verdict = SizeVerdict::Damaged},
        SizeCase{.name = "HeightBeyondTheFormat",
                 .width = 1,
                 .height = 0x80000000,
                 .verdict = SizeVerdict::Damaged}),
    testing::NamedAfterCase());

// The widest picture that converts: 44739242 x 1, whose bitmap row of 2 x 44739242
// pixels at 24 bits needs exactly as many bits as a signed 32-bit count holds, once
// rounded to whole words; one pixel more is refused above. A 1-bit grey row keeps the
// file small; the 268 MB bitmap is read back in pieces.
TEST_F(Conversion, WidestPictureThatFitsTheBitmapConverts) {
  constexpr std::uint32_t kWidth = 44739242;
  constexpr std::size_t kStride = std::size_t{6} * kWidth;  // a multiple of 4: no pad bytes
  writeBytes("x.png", testing::pngFromRawRows(kWidth, 1, 1, 0, Bytes(1 + (kWidth + 7) / 8, 0)));
  RecordingConsole console;
  EXPECT_EQ(testing::convertAndReport("x.png", console), ConvertOutcome::Converted);
  EXPECT_EQ(console.writes.size(), 0u);

  std::FILE* bmp = std::fopen("out/x.bmp", "rb");
  ASSERT_NE(bmp, nullptr);
  Bytes header(kBmpHeaderBytes);
  ASSERT_EQ(std::fread(header.data(), 1, header.size(), bmp), header.size());
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{header[at]} | std::uint32_t{header[at + 1]} << 8 |
           std::uint32_t{header[at + 2]} << 16 | std::uint32_t{header[at + 3]} << 24;
  };
  EXPECT_EQ(le32(2), kBmpHeaderBytes + kStride);  // bfSize
  EXPECT_EQ(le32(18), 2 * kWidth);                // biWidth
  EXPECT_EQ(le32(22), 1u);                        // biHeight
  // Grey without tRNS has alpha 0: the key colour on the colour half, white on the mask half.
  std::size_t at = 0;
  std::size_t wrong = 0;
  Bytes piece(std::size_t{1} << 20);
  for (std::size_t got = 0; (got = std::fread(piece.data(), 1, piece.size(), bmp)) > 0;) {
    for (std::size_t i = 0; i < got; ++i, ++at) {
      const std::uint8_t expected = at >= 3 * std::size_t{kWidth} ? 255 : at % 3 == 1 ? kKeyGreen : 0;
      wrong += piece[i] != expected ? 1 : 0;
    }
  }
  std::fclose(bmp);
  EXPECT_EQ(at, kStride);
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace maskpair
