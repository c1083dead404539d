/*
 * Makes pixels by formula, encodes them as a PNG and pairs that with the bitmap worked out from
 * the same pixels, so a test compares the tool's output byte for byte. A rerun batch puts PNG
 * files in the chosen folder and older bitmaps in its out/ folder, then keeps both expected
 * versions by stem. Taking inodes before a run and comparing them afterwards shows its progress,
 * and a last check of contents and names settles what it left behind.
 */
#include "tests/support/output_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/expected_bmp.h"
#include "tests/support/png_builder.h"
#include "tests/support/tool_launch.h"

namespace maskpair::testing {
namespace {

// Gives 0 when stat fails, so an output that is missing at first and appears later counts as
// written.
ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

Picture makeLargePicture() {
  return makePicture(4096, 2048, 3);
}

}  // namespace

Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
  std::vector<Bgra> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Wraps at 256: with seed 3, pixel 36 gives 255 and pixel 37 gives 6. The seed itself is the
    // third channel, so two seeds differ in every pixel.
    const auto value = static_cast<std::uint8_t>(i * 7 + seed);
    pixels[i] = {value, static_cast<std::uint8_t>(value ^ seed), seed, static_cast<std::uint8_t>(i % 5 * 60)};
  }
  return {encodePng(rgbaPicture(width, height, pixels)), expectedMaskPairBmp(width, height, pixels)};
}

const Picture& largePicture() {
  static const Picture picture = [] {
    const char* prefix = std::getenv("MASKPAIR_LARGE_PICTURE");
    if (prefix != nullptr && *prefix != '\0') {
      Picture made{readBytes(std::string(prefix) + ".png"), readBytes(std::string(prefix) + ".bmp")};
      // Both files must have content; otherwise the picture is made here, as if the variable were
      // unset.
      if (!made.png.empty() && !made.bmp.empty()) return made;
    }
    return makeLargePicture();
  }();
  return picture;
}

bool writeLargePicture(const std::string& prefix) {
  // Made afresh, since largePicture() could read back the very files being written.
  const Picture picture = makeLargePicture();
  writeBytes(prefix + ".png", picture.png);
  writeBytes(prefix + ".bmp", picture.bmp);
  // Reading back is how a failed write is noticed.
  return readBytes(prefix + ".png") == picture.png && readBytes(prefix + ".bmp") == picture.bmp;
}

Picture largePictureFor(LargeOutput output) {
  return output == LargeOutput::Whole ? makePicture(1024, 1100, 4) : largePicture();
}

std::vector<std::string> optionsFor(LargeOutput output) {
  return output == LargeOutput::Whole ? std::vector<std::string>{} : std::vector<std::string>{"-j", "1"};
}

RerunBatch writeRerunBatch(const std::string& chosen, int replaced, int added, std::uint32_t width,
                           std::uint32_t height) {
  RerunBatch batch;
  ::mkdir((chosen + "/out").c_str(), 0755);
  for (int i = 0; i < replaced + added; ++i) {
    // Five digits, and x before y, keep the stems in sorted order: 2 replaced and 1 added give
    // x10000, x10001, y10002.
    const std::string stem = (i < replaced ? "x" : "y") + std::to_string(10000 + i);
    // Newer seeds are odd and older ones even. The cast wraps, but keeps that parity: i = 130
    // gives 5 and 4, so a stem's two versions still differ.
    const Picture newer = makePicture(width, height, static_cast<std::uint8_t>(2 * i + 1));
    writeBytes(chosen + "/" + stem + ".png", newer.png);
    batch.newerBmp[stem] = newer.bmp;
    if (i < replaced) {
      batch.olderBmp[stem] = makePicture(width, height, static_cast<std::uint8_t>(2 * i)).bmp;
      writeBytes(chosen + "/out/" + stem + ".bmp", batch.olderBmp[stem]);
    }
    batch.stems.push_back(stem);
  }
  return batch;
}

std::map<std::string, ino_t> outputInodes(const std::string& chosen, const RerunBatch& batch) {
  std::map<std::string, ino_t> inodes;
  for (const std::string& stem : batch.stems) inodes[stem] = inodeOf(chosen + "/out/" + stem + ".bmp");
  return inodes;
}

int outputsWrittenSince(const std::string& chosen, const RerunBatch& batch,
                        const std::map<std::string, ino_t>& before) {
  int count = 0;
  // `before` must come from the same batch, as at() throws for an unknown stem.
  for (const auto& [stem, inode] : outputInodes(chosen, batch)) count += inode != before.at(stem) ? 1 : 0;
  return count;
}

int expectOlderOrNewerOutputs(const std::string& chosen, const RerunBatch& batch, bool hidden) {
  int newer = 0;
  std::vector<std::string> expectedNames;
  for (const std::string& stem : batch.stems) {
    SCOPED_TRACE(stem);
    const std::string path = chosen + "/out/" + stem + ".bmp";
    const bool hadOlder = batch.olderBmp.count(stem) != 0;
    // Only a new picture may be absent. A replaced one stays in the expected names, so losing it
    // fails the comparison below.
    if (!hadOlder && !fileExists(path)) continue;
    expectedNames.push_back(stem + ".bmp");
    const Bytes bytes = readBytes(path);
    const bool isNewer = bytes == batch.newerBmp.at(stem);
    EXPECT_TRUE(isNewer || (hadOlder && bytes == batch.olderBmp.at(stem)))
        << path << " has " << bytes.size() << " bytes, a whole one " << batch.newerBmp.at(stem).size();
    newer += isNewer ? 1 : 0;
  }
  std::vector<std::string> names;
  for (const std::string& name : listFolder(chosen + "/out")) {
    const bool temporary = name.rfind(".maskpair-", 0) == 0;
    if (!(hidden && temporary)) names.push_back(name);
  }
  // Compares order too, so the listing must come in the order of the stems.
  EXPECT_EQ(names, expectedNames) << joined(names);
  return newer;
}

}  // namespace maskpair::testing
