// What one conversion holds in memory at once, measured on the built tool: a file is
// read only as far as the decoder asks, so that neither a large file that is not a
// PNG, nor a hole after a signature, nor a tail after a picture is read whole; the
// peak does not grow with the file's size; an interlaced picture takes no more than
// the same picture stored without interlacing; and memory that libpng cannot have is
// told as such, never as damage.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/png_decoder.h"
#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_chunks.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bytes;
using testing::folderExists;
using testing::readBytes;
using testing::writeBytes;

constexpr Bytes::value_type kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Runs the tool over `folder`, typed at the console browser.
testing::ToolResult runOver(const std::string& folder, std::vector<std::string> arguments = {}) {
  testing::ToolRun run;
  run.workingDir = folder;
  run.input = folder + "\n";
  run.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  run.arguments = std::move(arguments);
  return testing::runTool(run);
}

// `start`, then a hole (zeros that take no room on the disk) up to `size` bytes.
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

// The last line of standard error, the one naming the file's cause.
std::string lastLine(const std::string& err) {
  const std::vector<std::string> lines = testing::linesOf(err);
  return lines.empty() ? std::string() : lines.back();
}

struct LongFileCase {
  const char* name;
  Bytes start;             // what the decoder needs of the file; a hole follows
  int gibibytes;           // the file's size with the hole
  std::string_view cause;  // for the start alone and for the whole file; empty: converts
};

Bytes signatureOnly() {
  return Bytes(std::begin(kSignature), std::end(kSignature));
}

// The bytes of a chunk's length and type, as the file holds them before its data.
Bytes chunkStart(std::uint32_t length, const char* type) {
  Bytes bytes{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  bytes.insert(bytes.end(), type, type + 4);
  return bytes;
}

// A picture, then the header of an IDAT that claims 2 GiB, whose data is the hole.
Bytes headerThenHugeIdat() {
  std::vector<testing::PngChunk> chunks = testing::splitPng(testing::zeroPng(16, 16, 8, 6));
  Bytes file = testing::joinPng({chunks[testing::chunkIndex(chunks, "IHDR")]});
  const Bytes idat = chunkStart(0x7FFFFFFF, "IDAT");
  file.insert(file.end(), idat.begin(), idat.end());
  return file;
}

class LongFile : public ::testing::TestWithParam<LongFileCase> {};

// Bytes are read as the decoder asks for them, and it asks for none after the image
// data or after it knows the file is damaged: a file whose start is followed by gibibytes
// takes the same time and memory as its start alone, and ends the same way.
TEST_P(LongFile, CostsWhatItsStartAloneCosts) {
  const LongFileCase& c = GetParam();
  testing::TempDir alone;
  testing::TempDir withHole;
  writeBytes(alone.file("x.png"), c.start);
  ASSERT_NO_FATAL_FAILURE(makeSparseFile(withHole.file("x.png"), c.start, off_t{c.gibibytes} << 30));
  const testing::ToolResult baseline = runOver(alone.path());
  const testing::ToolResult result = runOver(withHole.path());

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out,
            testing::japanese::announcement(withHole.path()) + std::string(testing::japanese::kFinished));
  if (c.cause.empty()) {
    EXPECT_EQ(baseline.err, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readBytes(withHole.file("out/x.bmp")), readBytes(alone.file("out/x.bmp")));
  } else {
    EXPECT_EQ(lastLine(baseline.err), testing::causeLine("x.png", c.cause)) << baseline.err;
    EXPECT_EQ(lastLine(result.err), testing::causeLine("x.png", c.cause)) << result.err;
    EXPECT_FALSE(folderExists(withHole.file("out")));
  }
  // One window of the file at most, beyond what its start alone takes.
  EXPECT_LT(result.peakMemoryKb, baseline.peakMemoryKb + 2 * 1024)
      << "the start alone " << baseline.peakMemoryKb << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Files, LongFile,
                         ::testing::Values(LongFileCase{.name = "SignatureBeforeAHoleOf3GiB",
                                                        .start = signatureOnly(),
                                                        .gibibytes = 3,
                                                        .cause = messages::cause::kDamaged},
                                           LongFileCase{.name = "SignatureBeforeAHoleOf30GiB",
                                                        .start = signatureOnly(),
                                                        .gibibytes = 30,
                                                        .cause = messages::cause::kDamaged},
                                           LongFileCase{.name = "ChunkOf2GiBOverAHole",
                                                        .start = headerThenHugeIdat(),
                                                        .gibibytes = 3,
                                                        .cause = messages::cause::kDamaged},
                                           LongFileCase{.name = "PictureBeforeATailOf3GiB",
                                                        .start = testing::zeroPng(300, 200, 8, 6),
                                                        .gibibytes = 3,
                                                        .cause = {}},
                                           LongFileCase{.name = "InterlacedPictureBeforeATailOf30GiB",
                                                        .start = testing::zeroPng(300, 200, 16, 2, 1),
                                                        .gibibytes = 30,
                                                        .cause = {}}),
                         testing::NamedAfterCase());

// A picture whose samples are noise, so that its file is about as large as its pixels.
Bytes noisePng(std::uint32_t width, std::uint32_t height) {
  std::mt19937 random(7);
  Bytes rawRows;
  rawRows.reserve(std::size_t{height} * (1 + 4 * std::size_t{width}));
  for (std::uint32_t y = 0; y < height; ++y) {
    rawRows.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < 4 * width; ++x) rawRows.push_back(static_cast<std::uint8_t>(random()));
  }
  return testing::pngFromRawRows(width, height, 8, 6, rawRows);
}

// At its peak the tool holds the bitmap and a window of the file, not the file: a
// picture stored in many bytes takes what the same picture stored in few takes.
TEST(FileSizeMemory, PeakDoesNotGrowWithTheFile) {
  constexpr std::uint32_t kWidth = 1600, kHeight = 1200;
  testing::TempDir noise;
  testing::TempDir zeros;
  std::size_t noiseBytes = 0;
  {
    const Bytes file = noisePng(kWidth, kHeight);
    noiseBytes = file.size();
    writeBytes(noise.file("x.png"), file);
  }
  writeBytes(zeros.file("x.png"), testing::zeroPng(kWidth, kHeight, 8, 6));
  const testing::ToolResult small = runOver(zeros.path());
  const testing::ToolResult large = runOver(noise.path());
  ASSERT_EQ(small.err, "");
  ASSERT_EQ(large.err, "");
  ASSERT_GT(noiseBytes, std::size_t{7} << 20);
  EXPECT_LT(large.peakMemoryKb, small.peakMemoryKb + 2 * 1024)
      << "the file of few bytes " << small.peakMemoryKb << " KiB, of " << noiseBytes << " bytes";
  if (!kUnderAddressSanitizer) {
    // The bitmap and little else.
    const long boundKb = static_cast<long>(6 * std::size_t{kWidth} * kHeight / 1024) + 8 * 1024;
    EXPECT_LT(large.peakMemoryKb, boundKb);
  }
}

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
// One picture at a time (-j 1): the batch's peak is what its largest picture takes.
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

  const testing::ToolResult single = runOver(one.path(), {"-j", "1"});
  const testing::ToolResult batch = runOver(many.path(), {"-j", "1"});
  ASSERT_EQ(single.err, "");
  ASSERT_EQ(batch.err, "");
  ASSERT_EQ(testing::listFolder(many.file("out")).size(), std::size_t{kPictures});
  const long bitmapKb = 6 * kSide * kSide / 1024;
  EXPECT_LT(batch.peakMemoryKb, single.peakMemoryKb + bitmapKb / 2)
      << "one picture " << single.peakMemoryKb << " KiB";
}

// What a picture reserves of the memory budget is what it truly holds at its peak:
// the real tool's peak on a wide picture of each colour type, depth and interlacing,
// less its peak on a narrow one of the same kind, is within the reservation, and the
// reservation not far beyond it. libpng's rows are most of it at 16 bits.
struct ReservationCase {
  int colorType;
  int bitDepth;
};

class Reservation : public ::testing::TestWithParam<ReservationCase> {};

TEST_P(Reservation, CoversThePeakOfEachKindOfPicture) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory is no picture's";
  const ReservationCase& c = GetParam();
  constexpr std::uint32_t kWidth = 600000, kHeight = 2;
  for (const int interlace : {0, 1}) {
    SCOPED_TRACE(interlace != 0 ? "interlaced" : "row by row");
    testing::TempDir narrow;
    testing::TempDir wide;
    writeBytes(narrow.file("x.png"), testing::zeroPng(8, kHeight, c.bitDepth, c.colorType, interlace));
    writeBytes(wide.file("x.png"), testing::zeroPng(kWidth, kHeight, c.bitDepth, c.colorType, interlace));
    const testing::ToolResult small = runOver(narrow.path(), {"-j", "1"});
    const testing::ToolResult large = runOver(wide.path(), {"-j", "1"});
    ASSERT_EQ(small.err, "");
    ASSERT_EQ(large.err, "");
    const int channels = c.colorType == 2 ? 3 : c.colorType == 4 ? 2 : c.colorType == 6 ? 4 : 1;
    const std::uint64_t storedRowBytes = (std::uint64_t{kWidth} * channels * c.bitDepth + 7) / 8;
    const std::uint64_t reservedKb =
        bytesHeldFor(kWidth, kHeight, decoderBytesFor(kWidth, storedRowBytes, c.bitDepth)) / 1024;
    const long heldKb = large.peakMemoryKb - small.peakMemoryKb;
    EXPECT_LE(heldKb, static_cast<long>(reservedKb));
    // Not reserved for nothing: every row is counted at the widest it may be, which
    // some kinds never reach, and the file's window whole; never more than that.
    EXPECT_LE(reservedKb, static_cast<std::uint64_t>(heldKb) * 5 / 2 + 512) << "held " << heldKb << " KiB";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Reservation,
    ::testing::Values(ReservationCase{0, 1}, ReservationCase{0, 8}, ReservationCase{0, 16},
                      ReservationCase{2, 8}, ReservationCase{2, 16}, ReservationCase{3, 1},
                      ReservationCase{3, 8}, ReservationCase{4, 8}, ReservationCase{4, 16},
                      ReservationCase{6, 8}, ReservationCase{6, 16}),
    [](const ::testing::TestParamInfo<ReservationCase>& kind) {
      return "Type" + std::to_string(kind.param.colorType) + "Depth" + std::to_string(kind.param.bitDepth);
    });

// Last in the file, as it makes and reads bitmaps of 60 MB: a child's peak counts what
// the test itself held when it started the child.
//
// A valid picture whose decoding needs more than libpng can have: 10,000,000 x 1 at 16
// bits per sample, for which libpng takes two rows of 80 MB besides the tool's bitmap
// and row. Under any limit the file either converts exactly or gets the out-of-memory
// cause, with libpng's error named under the file; never the damaged cause.
TEST(LibpngMemory, WantOfMemoryIsNotCalledDamage) {
  constexpr std::uint32_t kWidth = 10000000;
  testing::TempDir folder;
  writeBytes(folder.file("x.png"), testing::zeroPng(kWidth, 1, 16, 6));
  const std::string outOfMemory = testing::causeLine("x.png", messages::cause::kOutOfMemory);
  const std::string libpngOutOfMemory = "x.png: libpng error: Out of memory";

  // The sanitizer's allocator keeps its own count: there a limit on each allocation
  // leaves the tool's 40 and 60 MB and refuses libpng's 80 MB rows.
  const std::vector<std::string> limits =
      kUnderAddressSanitizer
          ? std::vector<std::string>{"allocator_may_return_null=1:max_allocation_size_mb=70", ""}
          : std::vector<std::string>{"180", "200", "220", "240", "250", "260", "280", "300", "320", "400"};
  bool sawLibpngRunOut = false;
  bool sawConverted = false;
  for (const std::string& limit : limits) {
    SCOPED_TRACE(limit);
    testing::ToolRun run;
    run.workingDir = folder.path();
    run.input = folder.path() + "\n";
    if (kUnderAddressSanitizer) {
      if (!limit.empty()) run.environment.emplace_back("ASAN_OPTIONS", limit);
    } else {
      run.prefix = {"prlimit", "--as=" + limit + "000000", "--"};
    }
    ::unlink(folder.file("out/x.bmp").c_str());
    const testing::ToolResult result = testing::runTool(run);
    EXPECT_EQ(result.exitStatus, 0);
    std::vector<std::string> lines = testing::linesOf(result.err);
    // The sanitizer's note that it returned null, as it was told to.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                 return line.find("AddressSanitizer") != std::string::npos;
                               }),
                lines.end());
    if (lines.empty()) {
      sawConverted = true;
      const std::vector<testing::Bgra> transparent(kWidth, testing::Bgra{0, 0, 0, 0});
      EXPECT_TRUE(readBytes(folder.file("out/x.bmp")) ==
                  testing::expectedMaskPairBmp(kWidth, 1, transparent));
      continue;
    }
    EXPECT_EQ(lines.back(), outOfMemory) << result.err;
    if (lines.size() == 2 && lines[0] == libpngOutOfMemory) sawLibpngRunOut = true;
  }
  EXPECT_TRUE(sawLibpngRunOut) << "no limit left libpng short of memory";
  EXPECT_TRUE(sawConverted) << "no limit was enough";
}

}  // namespace
}  // namespace maskpair
