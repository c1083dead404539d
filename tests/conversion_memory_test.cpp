// What one conversion holds in memory at once, measured on the built tool: a large
// file that is not a PNG is judged by its signature without being read whole, and an
// interlaced picture takes no more than the same picture stored without interlacing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_chunks.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bytes;
using testing::folderExists;
using testing::writeBytes;

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Runs the tool over `folder`, typed at the console browser.
testing::ToolResult runOver(const std::string& folder) {
  testing::ToolRun run;
  run.workingDir = folder;
  run.input = folder + "\n";
  run.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  return testing::runTool(run);
}

void makeSparseFile(const std::string& path, const Bytes& start, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

struct LargeNotPngCase {
  const char* name;
  Bytes start;  // the file's first bytes; zeros (a hole) follow up to its size
  int gibibytes;
};

class LargeFileThatIsNotAPng : public ::testing::TestWithParam<LargeNotPngCase> {};

// The signature decides before the rest is read: however large the file, the tool
// takes no more memory for it than for a file of a few bytes.
TEST_P(LargeFileThatIsNotAPng, GetsTheMessageWithoutBeingReadWhole) {
  const LargeNotPngCase& c = GetParam();
  testing::TempDir small;
  writeBytes(small.file("x.png"), textBytes("not a picture\n"));
  const testing::ToolResult baseline = runOver(small.path());

  testing::TempDir large;
  ASSERT_NO_FATAL_FAILURE(makeSparseFile(large.file("x.png"), c.start, off_t{c.gibibytes} << 30));
  const testing::ToolResult result = runOver(large.path());
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testing::japanese::announcement(large.path()) +
                            std::string(testing::japanese::kNotAPngFile) +
                            std::string(testing::japanese::kFinished));
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(folderExists(large.file("out")));
  EXPECT_LT(result.peakMemoryKb, baseline.peakMemoryKb + 4 * 1024)
      << "baseline " << baseline.peakMemoryKb << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LargeFileThatIsNotAPng,
    ::testing::Values(LargeNotPngCase{.name = "Hole2GiB", .start = {}, .gibibytes = 2},
                      LargeNotPngCase{.name = "Hole30GiB", .start = {}, .gibibytes = 30},
                      LargeNotPngCase{.name = "Text2GiB", .start = textBytes("PNG? no\n"), .gibibytes = 2},
                      LargeNotPngCase{.name = "SignatureWrongInItsLastByte30GiB",
                                      .start = {137, 80, 78, 71, 13, 10, 26, 11},
                                      .gibibytes = 30}),
    testing::NamedAfterCase());

// An interlaced picture goes pass by pass straight into its bitmap, so at its peak the
// tool holds what it does for the same picture stored without interlacing: the file
// image and the bitmap, never a raster of the whole picture besides (4 W H, 12 MB here).
TEST(InterlacedPictureMemory, PeakIsThatOfTheSamePictureWithoutInterlacing) {
  constexpr std::uint32_t kWidth = 2000, kHeight = 1500;
  // Both files are made before either run: a child's peak counts what the test itself
  // held when it started the child, which must be the same for both.
  testing::TempDir folders[2];
  std::size_t fileBytes = 0;
  for (const int interlace : {0, 1}) {
    const Bytes file = testing::zeroPng(kWidth, kHeight, 8, 6, interlace);
    fileBytes = std::max(fileBytes, file.size());
    writeBytes(folders[interlace].file("x.png"), file);
  }
  long peakKb[2] = {};
  for (const int interlace : {0, 1}) {
    const testing::ToolResult result = runOver(folders[interlace].path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_EQ(result.err, "");
    peakKb[interlace] = result.peakMemoryKb;
  }
  EXPECT_LT(peakKb[1], peakKb[0] + 2 * 1024) << "without interlacing " << peakKb[0] << " KiB";
  if (!kUnderAddressSanitizer) {
    // The sanitizer's own memory would hide nothing here but make the bound meaningless.
    const double boundKb =
        1.05 * static_cast<double>(fileBytes + 6 * std::size_t{kWidth} * kHeight) / 1024 + 8 * 1024;
    EXPECT_LT(static_cast<double>(peakKb[1]), boundKb);
  }
}

// Each bitmap is given back whole once it is written, so that a batch of large
// pictures peaks at what one of them takes, not at what they take together.
TEST(BatchMemory, ManyLargePicturesPeakAtWhatOneTakes) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer keeps freed blocks in quarantine on purpose";
  // 6 MiB bitmaps, each written from end to end: pure green beside a white mask.
  constexpr std::uint32_t kSide = 1024;
  constexpr int kPictures = 8;
  const Bytes file = testing::zeroPng(kSide, kSide, 8, 6, 0);
  testing::TempDir one;
  testing::TempDir many;
  writeBytes(one.file("x.png"), file);
  for (int i = 0; i < kPictures; ++i) writeBytes(many.file("x" + std::to_string(i) + ".png"), file);

  const testing::ToolResult single = runOver(one.path());
  const testing::ToolResult batch = runOver(many.path());
  ASSERT_EQ(single.err, "");
  ASSERT_EQ(batch.err, "");
  ASSERT_EQ(testing::listFolder(many.file("out")).size(), std::size_t{kPictures});
  const long bitmapKb = 6 * kSide * kSide / 1024;
  EXPECT_LT(batch.peakMemoryKb, single.peakMemoryKb + bitmapKb / 2)
      << "one picture " << single.peakMemoryKb << " KiB";
}

}  // namespace
}  // namespace maskpair
