// The pixel blocks that pictures of a batch take over from the ones before them: a
// block kept from a larger picture, full of its pixels, never shows through a smaller
// one (in the padding of its rows, say), whatever the order, sizes and colour types,
// with one job or many.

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

std::vector<t::Bgra> noise(std::size_t count, std::mt19937& random) {
  std::vector<t::Bgra> pixels(count);
  for (t::Bgra& pixel : pixels) {
    const auto bits = static_cast<std::uint32_t>(random());
    pixel = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  }
  return pixels;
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
    const std::vector<t::Bgra> pixels = noise(std::size_t{size.width} * size.height, random);
    // Names in the batch's order, the folder's listing sorted by them.
    const std::string name = "p" + std::to_string(10 + i);
    t::writeBytes(folder + "/" + name + ".png",
                  t::encodePng(t::rgbaPicture(size.width, size.height, pixels)));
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
