// The PNG conformance suite through one conversion at a time in the Windows build:
// libpng as built for Windows from Debian's source, the GDI pixel memory and the
// Win32 output together must give, for every picture of the suite, exactly the
// bitmap that the independent reference decoder calls for, and must refuse every
// broken file of the suite without leaving a bitmap.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/png_file_converter.h"
#include "tests/support/convert_one_file.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/recording_console.h"
#include "tests/support/reference_png.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::Bytes;
using testing::readBytes;

std::string suiteDir() {
  return testing::testDataDir() + "/pngsuite";
}

std::vector<std::string> suitePictures(bool broken) {
  std::vector<std::string> names;
  for (const std::string& name : testing::listFolder(suiteDir())) {
    // The suite's own naming: broken files begin with "x".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 && (name.front() == 'x') == broken) {
      names.push_back(name);
    }
  }
  return names;
}

std::string testNameOf(const ::testing::TestParamInfo<std::string>& info) {
  return info.param.substr(0, info.param.size() - 4);
}

class SuitePicture : public testing::InTempDir, public ::testing::WithParamInterface<std::string> {};

TEST_P(SuitePicture, ConvertsAsTheReferenceDecoderSays) {
  const std::string& name = GetParam();
  const testing::ReferencePicture picture = testing::referencePngFile(suiteDir() + "/" + name);
  testing::writeBytes(name, readBytes(suiteDir() + "/" + name));
  testing::RecordingConsole console;
  ASSERT_EQ(testing::convertAndReport(name.c_str(), console), ConvertOutcome::Converted);
  const Bytes actual = readBytes("out/" + name.substr(0, name.size() - 3) + "bmp");
  EXPECT_TRUE(actual == testing::expectedMaskPairBmp(picture.width, picture.height, picture.pixels))
      << name << " differs from the reference (" << picture.width << " x " << picture.height
      << ", colour type " << picture.colorType << ", depth " << picture.bitDepth << ")";
}

INSTANTIATE_TEST_SUITE_P(Suite, SuitePicture, ::testing::ValuesIn(suitePictures(false)), testNameOf);

class BrokenSuitePicture : public testing::InTempDir, public ::testing::WithParamInterface<std::string> {};

TEST_P(BrokenSuitePicture, IsRefusedAndLeavesNoBitmap) {
  const std::string& name = GetParam();
  testing::writeBytes(name, readBytes(suiteDir() + "/" + name));
  testing::RecordingConsole console;
  const ConvertOutcome outcome = testing::convertAndReport(name.c_str(), console);
  EXPECT_TRUE(outcome == ConvertOutcome::NotAPngFile || outcome == ConvertOutcome::Damaged)
      << static_cast<int>(outcome);
  EXPECT_EQ(testing::listFolder("."), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Suite, BrokenSuitePicture, ::testing::ValuesIn(suitePictures(true)), testNameOf);

// Under wine the suite is reached through drive Z:; an empty list would test nothing.
TEST(Suite, IsReachedFromTheWindowsSide) {
  const std::vector<std::string> pictures = suitePictures(false);
  const std::vector<std::string> broken = suitePictures(true);
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), "basn6a08.png"), pictures.end());
  EXPECT_NE(std::find(broken.begin(), broken.end(), "xs1n0g01.png"), broken.end());
}

}  // namespace
}  // namespace maskpair
