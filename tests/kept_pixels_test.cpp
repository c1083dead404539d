// The pixel blocks that pictures of a batch take over from the ones before them: a
// block kept from a larger picture, full of its pixels, never shows through a smaller
// one (in the padding of its rows, say), whatever the sizes, colour types and
// interlacing, with one job or many.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

// Large pictures of noise, each followed by smaller ones whose rows are padded, all
// with bitmaps of the middle size that is kept (from 128 KiB up to 4 MiB).
const std::vector<Size> kSizes = {{520, 400}, {301, 150}, {640, 500}, {99, 700},  {333, 333},
                                  {257, 260}, {700, 600}, {151, 450}, {402, 170}, {223, 301}};

// A picture of noise of colour type `colorType` (0, 2, 4 or 6, 8 bits), and the
// pixels (B, G, R, A) the tool reads it as.
t::PngPicture noise(Size size, int colorType, bool interlaced, std::mt19937& random,
                    std::vector<t::Bgra>& read) {
  t::PngPicture picture;
  picture.width = size.width;
  picture.height = size.height;
  picture.colorType = colorType;
  picture.interlaced = interlaced;
  read.resize(std::size_t{size.width} * size.height);
  for (t::Bgra& pixel : read) {
    const auto bits = static_cast<std::uint32_t>(random());
    const auto b = static_cast<std::uint8_t>(bits), g = static_cast<std::uint8_t>(bits >> 8),
               r = static_cast<std::uint8_t>(bits >> 16), a = static_cast<std::uint8_t>(bits >> 24);
    switch (colorType) {
      case 0:
        picture.samples.push_back(g);
        pixel = {g, g, g, 0};  // no alpha and no tRNS: clear, as the tool reads it
        break;
      case 2:
        picture.samples.insert(picture.samples.end(), {r, g, b});
        pixel = {b, g, r, 0};
        break;
      case 4:
        picture.samples.insert(picture.samples.end(), {g, a});
        pixel = {g, g, g, a};
        break;
      default:
        picture.samples.insert(picture.samples.end(), {r, g, b, a});
        pixel = {b, g, r, a};
        break;
    }
  }
  return picture;
}

class KeptPixels : public ::testing::TestWithParam<const char*> {};

TEST_P(KeptPixels, NeverShowThroughTheNextPicture) {
  t::TempDir work;
  const std::string folder = work.file("d");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::mt19937 random(20270104);
  std::vector<t::Bytes> expected;
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    const Size size = kSizes[i];
    constexpr int kColourTypes[] = {6, 2, 4, 0};
    std::vector<t::Bgra> pixels;
    const t::PngPicture picture = noise(size, kColourTypes[i % 4], i % 3 == 1, random, pixels);
    const std::string name = "p" + std::to_string(10 + i);
    t::writeBytes(folder + "/" + name + ".png", t::encodePng(picture));
    expected.push_back(t::expectedMaskPairBmp(size.width, size.height, pixels));
  }
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = {"-j", GetParam(), "d"};
  // Twice: the second run takes over the blocks in another order of timing.
  for (int round = 0; round < 2; ++round) {
    const t::ToolResult result = t::runTool(run);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      const std::string output = folder + "/out/p" + std::to_string(10 + i) + ".bmp";
      EXPECT_TRUE(t::readBytes(output) == expected[i]) << output << ", round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, KeptPixels, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string("Jobs") + param.param;
                         });

}  // namespace
}  // namespace maskpair
