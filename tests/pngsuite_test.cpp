// The PNG conformance suite through the built tool. One run converts a folder holding
// a copy of the whole suite; then every picture that libpng decodes must have come out
// byte for byte as the independent reference decoder says, every broken one must have
// been refused as the table below says, and the batch must have gone on past each.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/png_decoder.h"
#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/committed_bitmaps.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/reference_png.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bytes;
using testing::expectedMaskPairBmp;
using testing::fileExists;
using testing::folderExists;
using testing::listFolder;
using testing::readBytes;
using testing::ReferencePicture;
using testing::referencePngFile;
using testing::runTool;
using testing::TempDir;
using testing::testDataDir;
using testing::ToolResult;
using testing::ToolRun;
using testing::utf8FromSjis;
using testing::writeBytes;

std::string suiteDir() {
  return testDataDir() + "/pngsuite";
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> suitePictures() {
  std::vector<std::string> names;
  for (const std::string& name : listFolder(suiteDir())) {
    if (endsWith(name, ".png")) names.push_back(name);
  }
  return names;
}

// The suite's own naming: broken files begin with "x".
bool isBroken(const std::string& name) {
  return name.front() == 'x';
}

std::vector<std::string> conformingPictures() {
  std::vector<std::string> names = suitePictures();
  names.erase(std::remove_if(names.begin(), names.end(), isBroken), names.end());
  return names;
}

std::vector<std::string> interlacedPictures() {
  std::vector<std::string> names;
  for (const std::string& name : conformingPictures()) {
    if (name.rfind("basi", 0) == 0) names.push_back(name);
  }
  return names;
}

std::string bmpName(const std::string& pngName) {
  return pngName.substr(0, pngName.size() - 3) + "bmp";
}

std::string testNameOf(const std::string& pngName) {
  return pngName.substr(0, pngName.size() - 4);
}

// What the tool does with each broken file of the suite, written out one by one so that
// a change in how any of them is treated shows up.
enum class Refusal {
  NotAPngFile,  // the not-a-PNG line on standard output, nothing else
  Damaged,      // "<name>: <damaged>" on standard error; libpng names the fault before it
};

struct BrokenPicture {
  const char* name;
  Refusal refusal;
  const char* fault;
};

const BrokenPicture kBrokenPictures[] = {
    {"xc1n0g08.png", Refusal::Damaged, "colour type 1"},
    {"xc9n2c08.png", Refusal::Damaged, "colour type 9"},
    {"xcrn0g04.png", Refusal::NotAPngFile, "every line feed byte turned into a carriage return"},
    {"xcsn0g01.png", Refusal::Damaged, "wrong IDAT CRC"},
    {"xd0n2c08.png", Refusal::Damaged, "bit depth 0"},
    {"xd3n2c08.png", Refusal::Damaged, "bit depth 3"},
    {"xd9n2c08.png", Refusal::Damaged, "bit depth 99"},
    {"xdtn0g01.png", Refusal::Damaged, "no IDAT chunk: IEND out of place"},
    {"xhdn0g08.png", Refusal::Damaged, "wrong IHDR CRC"},
    {"xlfn0g04.png", Refusal::NotAPngFile, "every carriage return byte turned into a line feed"},
    {"xs1n0g01.png", Refusal::NotAPngFile, "first signature byte 0x09 instead of 0x89"},
    {"xs2n0g01.png", Refusal::NotAPngFile, "second signature byte 'Q' instead of 'P'"},
    {"xs4n0g01.png", Refusal::NotAPngFile, "fourth signature byte 'g' instead of 'G'"},
    {"xs7n0g01.png", Refusal::NotAPngFile, "seventh signature byte a blank instead of 0x1a"},
};

std::string damagedLine(const std::string& name) {
  return name + ": " + utf8FromSjis(messages::cause::kDamaged);
}

std::string expectedStandardOutput(const std::string& folder, std::size_t notAPngFiles) {
  std::string out = testing::japanese::announcement(folder);
  for (std::size_t i = 0; i < notAPngFiles; ++i) out += testing::japanese::kNotAPngFile;
  return out + std::string(testing::japanese::kFinished);
}

ToolResult runOnFolder(const std::string& folder) {
  ToolRun run;
  run.workingDir = folder;
  run.input = folder + "\n";  // the folder typed at the console browser
  return runTool(run);
}

// A folder holding a copy of every picture of the suite, and the tool's run over it.
// Made once per test process: a run over the whole suite takes a few milliseconds.
class WholeSuiteRun {
 public:
  WholeSuiteRun() {
    for (const std::string& name : suitePictures()) {
      writeBytes(folder_.file(name), readBytes(suiteDir() + "/" + name));
    }
    result_ = runOnFolder(folder_.path());
  }

  const std::string& folder() const { return folder_.path(); }
  const ToolResult& result() const { return result_; }
  Bytes output(const std::string& pngName) const {
    return readBytes(folder_.file("out/" + bmpName(pngName)));
  }

 private:
  TempDir folder_;
  ToolResult result_;
};

const WholeSuiteRun& wholeSuite() {
  static const WholeSuiteRun run;
  return run;
}

TEST(WholeSuite, BatchGoesOnPastEveryBrokenFileAndEndsNormally) {
  const WholeSuiteRun& run = wholeSuite();
  const ToolResult& result = run.result();
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);

  std::size_t notAPngFiles = 0;
  for (const BrokenPicture& broken : kBrokenPictures) {
    SCOPED_TRACE(broken.name);
    if (broken.refusal == Refusal::NotAPngFile) {
      ++notAPngFiles;
      EXPECT_EQ(result.err.find(std::string(broken.name) + ": "), std::string::npos);
    } else {
      EXPECT_NE(result.err.find(damagedLine(broken.name)), std::string::npos) << result.err;
    }
  }
  // The not-a-PNG line names no file, so here only their number can be checked; each
  // broken file on its own is run below.
  EXPECT_EQ(result.out, expectedStandardOutput(run.folder(), notAPngFiles));

  std::vector<std::string> expectedBmps;
  for (const std::string& name : conformingPictures()) {
    expectedBmps.push_back(bmpName(name));
    EXPECT_EQ(result.err.find(name + ": "), std::string::npos) << name << " was refused:\n" << result.err;
  }
  std::sort(expectedBmps.begin(), expectedBmps.end());
  EXPECT_EQ(listFolder(run.folder() + "/out"), expectedBmps);
}

TEST(WholeSuite, TableOfBrokenFilesNamesEveryBrokenFileOfTheSuite) {
  std::set<std::string> inSuite;
  for (const std::string& name : suitePictures()) {
    if (isBroken(name)) inSuite.insert(name);
  }
  std::set<std::string> inTable;
  for (const BrokenPicture& broken : kBrokenPictures) inTable.insert(broken.name);
  EXPECT_EQ(inTable, inSuite);
  // 161 pictures that must convert, 14 that must not: the suite as it was copied in.
  EXPECT_EQ(conformingPictures().size(), 161u);
}

class ConformingPicture : public ::testing::TestWithParam<std::string> {};

TEST_P(ConformingPicture, ConvertsAsTheReferenceDecoderSays) {
  const std::string& name = GetParam();
  const ReferencePicture picture = referencePngFile(suiteDir() + "/" + name);
  ASSERT_FALSE(picture.pixels.empty());
  const Bytes actual = wholeSuite().output(name);
  ASSERT_FALSE(actual.empty()) << "no " << bmpName(name);
  EXPECT_TRUE(actual == expectedMaskPairBmp(picture.width, picture.height, picture.pixels))
      << bmpName(name) << " differs from the reference (" << picture.width << " x " << picture.height
      << ", colour type " << picture.colorType << ", depth " << picture.bitDepth << ")";
}

std::string firstDifference(const Bytes& actual, const Bytes& expected) {
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
  return "first difference at byte " + std::to_string(at - actual.begin());
}

// The raster itself, in the tool's process, gathered from the rows the decoder hands
// over: in the bitmap the colour of every pixel with alpha 0 gives way to the key
// colour, and for pictures without transparency that is every pixel, so only here is
// their colour checked.
TEST_P(ConformingPicture, DecodesToTheReferenceRaster) {
  const std::string& name = GetParam();
  const ReferencePicture picture = referencePngFile(suiteDir() + "/" + name);
  Bytes expected;
  for (const testing::Bgra& pixel : picture.pixels)
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  const Bytes file = readBytes(suiteDir() + "/" + name);

  testing::DecodedPicture decoded;
  ASSERT_EQ(testing::decodeWholePicture(file, decoded), DecodeOutcome::Decoded);
  EXPECT_EQ(decoded.fault, "");
  EXPECT_EQ(decoded.width, picture.width);
  EXPECT_EQ(decoded.height, picture.height);
  EXPECT_TRUE(decoded.bgra == expected) << firstDifference(decoded.bgra, expected);
}

INSTANTIATE_TEST_SUITE_P(Suite, ConformingPicture, ::testing::ValuesIn(conformingPictures()),
                         [](const auto& suiteCase) { return testNameOf(suiteCase.param); });

class InterlacedPicture : public ::testing::TestWithParam<std::string> {};

TEST_P(InterlacedPicture, ConvertsLikeItsTwinStoredWithoutInterlacing) {
  const std::string& interlaced = GetParam();
  const std::string twin = "basn" + interlaced.substr(4);
  const Bytes actual = wholeSuite().output(interlaced);
  ASSERT_FALSE(actual.empty()) << "no " << bmpName(interlaced);
  EXPECT_TRUE(actual == wholeSuite().output(twin))
      << bmpName(interlaced) << " differs from " << bmpName(twin);
}

INSTANTIATE_TEST_SUITE_P(Suite, InterlacedPicture, ::testing::ValuesIn(interlacedPictures()),
                         [](const auto& suiteCase) { return testNameOf(suiteCase.param); });

class CommittedBitmap : public ::testing::TestWithParam<testing::CommittedBitmap> {};

TEST_P(CommittedBitmap, ConvertsToTheBitmapKeptInTheRepository) {
  const std::string name(GetParam().source);
  SCOPED_TRACE(std::string(GetParam().covers));
  const Bytes expected = readBytes(testDataDir() + "/expected/" + bmpName(name));
  ASSERT_FALSE(expected.empty()) << "tests/data/expected/" << bmpName(name) << " is missing";
  EXPECT_TRUE(wholeSuite().output(name) == expected) << bmpName(name);
}

INSTANTIATE_TEST_SUITE_P(Suite, CommittedBitmap, ::testing::ValuesIn(testing::kCommittedBitmaps),
                         [](const auto& suiteCase) {
                           return testNameOf(std::string(suiteCase.param.source));
                         });

// Pixels worked out by hand from the files' chunks (palette, tRNS, filtered rows),
// without any decoder: they hold the committed bitmaps and the tool to the same values.
struct HandCheckedPixel {
  const char* source;
  std::uint32_t x, y;  // in the picture, from the top left
  std::uint8_t blue, green, red, mask;
  const char* reason;
};

void PrintTo(const HandCheckedPixel& pixel, std::ostream* out) {
  *out << pixel.source << " (" << pixel.x << ", " << pixel.y << ")";
}

const HandCheckedPixel kHandCheckedPixels[] = {
    {"s01n3p01.png", 0, 0, 0, 255, 0, 255, "palette entry blue, no tRNS: alpha 0, key colour"},
    {"tm3n3p02.png", 0, 0, 0, 255, 0, 255, "index 0, tRNS 0"},
    {"tm3n3p02.png", 31, 0, 255, 0, 0, 170, "index 1 (blue), tRNS 0x55"},
    {"tbbn3p08.png", 0, 2, 0, 255, 0, 255, "index 0, the one tRNS entry, 0"},
    {"tbbn3p08.png", 14, 2, 0xe3, 0xe3, 0xe3, 0, "index 0xe0, past the tRNS list: opaque"},
    {"tbbn3p08.png", 16, 2, 0xf2, 0xf2, 0xf2, 0, "index 0x66, past the tRNS list: opaque"},
    {"basn4a08.png", 0, 0, 0, 255, 0, 255, "grey 255, alpha 0"},
    {"basn4a08.png", 1, 0, 255, 255, 255, 247, "grey 255, alpha 8"},
    {"tbwn0g16.png", 14, 2, 0xe3, 0xe3, 0xe3, 0, "grey 0xe3e3, not the tRNS 0xffff"},
    {"tbwn0g16.png", 0, 0, 0, 255, 0, 255, "grey 0xffff, the tRNS value"},
    {"tbgn2c16.png", 14, 2, 0xe3, 0xe3, 0xe3, 0, "grey-looking 0xe3e3 in all three samples"},
};

// The colour and mask of picture pixel (x, y) in a mask-pair BMP of a square picture
// `size` pixels wide.
std::array<std::uint8_t, 4> pixelOf(const Bytes& bmp, std::uint32_t size, std::uint32_t x, std::uint32_t y) {
  const std::size_t stride = (6 * std::size_t{size} + 3) / 4 * 4;
  const std::size_t row = 54 + stride * (size - 1 - y);
  if (bmp.size() < row + stride) return {};
  return {bmp[row + 3 * x], bmp[row + 3 * x + 1], bmp[row + 3 * x + 2], bmp[row + 3 * (size + x)]};
}

class HandChecked : public ::testing::TestWithParam<HandCheckedPixel> {};

TEST_P(HandChecked, PixelIsTheSameInTheCommittedBitmapAndTheToolsOutput) {
  const HandCheckedPixel& p = GetParam();
  SCOPED_TRACE(p.reason);
  const std::string name = p.source;
  const std::uint32_t size = referencePngFile(suiteDir() + "/" + name).width;
  const std::array<std::uint8_t, 4> expected{p.blue, p.green, p.red, p.mask};
  EXPECT_EQ(pixelOf(readBytes(testDataDir() + "/expected/" + bmpName(name)), size, p.x, p.y), expected);
  EXPECT_EQ(pixelOf(wholeSuite().output(name), size, p.x, p.y), expected);
}

INSTANTIATE_TEST_SUITE_P(Suite, HandChecked, ::testing::ValuesIn(kHandCheckedPixels), [](const auto& pixel) {
  return testNameOf(pixel.param.source) + "_" + std::to_string(pixel.param.x) + "_" +
         std::to_string(pixel.param.y);
});

// Each broken file alone in a folder, so that what standard output says belongs to that file alone.
class BrokenFile : public ::testing::TestWithParam<BrokenPicture> {};

TEST_P(BrokenFile, IsRefusedAsTheTableSaysAndLeavesNoBitmap) {
  const BrokenPicture& broken = GetParam();
  SCOPED_TRACE(broken.fault);
  TempDir folder;
  writeBytes(folder.file(broken.name), readBytes(suiteDir() + "/" + broken.name));
  const ToolResult result = runOnFolder(folder.path());
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
  if (broken.refusal == Refusal::NotAPngFile) {
    EXPECT_EQ(result.out, expectedStandardOutput(folder.path(), 1));
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_EQ(result.out, expectedStandardOutput(folder.path(), 0));
    // libpng's own diagnostics come first; the tool's line naming the file ends it.
    EXPECT_TRUE(endsWith(result.err, damagedLine(broken.name))) << result.err;
  }
  EXPECT_FALSE(folderExists(folder.file("out")));
  EXPECT_FALSE(fileExists(wholeSuite().folder() + "/out/" + bmpName(broken.name)));
}

INSTANTIATE_TEST_SUITE_P(Suite, BrokenFile, ::testing::ValuesIn(kBrokenPictures),
                         [](const auto& suiteCase) { return testNameOf(suiteCase.param.name); });

}  // namespace
}  // namespace maskpair
