// Files that cannot be converted: the built tool on real folders. Whatever goes
// wrong with one file, the tool names it on standard error, leaves nothing partial
// in out/, keeps an older good output, goes on with the next file and exits 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "platform/png_entries.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one_file.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/locales.h"
#include "tests/support/loop_mount.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/recording_console.h"
#include "tests/support/reference_png.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
namespace cause = messages::cause;
using t::Bytes;

// ---------------------------------------------------------------------------
// Pictures

const std::vector<t::Bgra> kGoodPixels = {{10, 20, 30, 255}, {0, 0, 0, 0},       {40, 50, 60, 128},
                                          {70, 80, 90, 1},   {200, 100, 0, 254}, {1, 2, 3, 0}};

Bytes goodPng() {
  return t::encodePng(t::rgbaPicture(3, 2, kGoodPixels));
}
Bytes goodBmp() {
  return t::expectedMaskPairBmp(3, 2, kGoodPixels);
}

// A good output of some earlier run, different from what x.png would give.
Bytes olderBmp() {
  return t::expectedMaskPairBmp(1, 1, {{9, 9, 9, 9}});
}

// Large enough that its bitmap passes a 1024-byte file size limit.
Bytes largerPng() {
  std::vector<t::Bgra> pixels(64 * 64, t::Bgra{1, 2, 3, 4});
  return t::encodePng(t::rgbaPicture(64, 64, pixels));
}

std::vector<t::PngChunk> goodChunks() {
  return t::splitPng(goodPng());
}

// Where chunk `index` starts in the joined file.
std::size_t chunkOffset(const std::vector<t::PngChunk>& chunks, std::size_t index) {
  std::vector<t::PngChunk> before(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(index));
  return t::joinPng(before).size();
}

Bytes cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A picture whose 48 MiB bitmap is saved while it decodes, when one job runs at a time.
std::vector<t::PngChunk> streamedChunks() {
  return t::splitPng(t::zeroPng(4096, 2048, 8, 6));
}

// A 1-bit greyscale file of any header size whose image data is one short row: the
// header alone decides whether it is refused before the image is read.
Bytes hugeGreyHeader(std::uint32_t width, std::uint32_t height) {
  return t::joinPng({{"IHDR", t::ihdrData(width, height, 1, 0)},
                     {"IDAT", t::zlibCompress(Bytes(std::min<std::size_t>(1 + (width + 7) / 8, 4096), 0))},
                     {"IEND", {}}});
}

// ---------------------------------------------------------------------------
// Folders

void makeFolder(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void setMode(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

void giveToNobody(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), t::nobodyUid(), t::nogroupGid()), 0) << path;
}

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

using t::Tree;
using t::treeOf;

// How the tool is started.
enum class Runner {
  Root,
  Nobody,         // as an ordinary user, for whom permission bits count
  FileSizeLimit,  // writes beyond 1024 bytes fail with EFBIG, as on a full disk
  // The same beyond 6 MiB: a large output fails part way, after whole pieces went out.
  LargeFileSizeLimit,
  MemoryLimit,   // 256 MiB of address space (or per block, under the sanitizer)
  FewOpenFiles,  // at most 20 open file descriptors
};

constexpr char kMemoryLimit[] = "--as=268435456";
constexpr char kAsanMemoryLimit[] = "allocator_may_return_null=1:max_allocation_size_mb=256";

// A temporary folder holding the chosen folder "chosen", and the tool started in the
// temporary folder itself: a tool that went above "chosen" or stayed where it was
// started would leave traces beside it.
class ToolRunFolder {
 public:
  // The tool prints the chosen folder's real path, so no link may be part of it.
  ToolRunFolder() : root_(t::resolvedPath(temp_.path())), chosen_(root_ + "/chosen") { makeFolder(chosen_); }

  const std::string& chosen() const { return chosen_; }
  std::string inChosen(const std::string& name) const { return chosen_ + "/" + name; }
  const std::string& root() const { return root_; }

  // A run on the console with the chosen folder typed in, as the cases below change it.
  t::ToolRun consoleRun(const std::string& lcAll = "C.UTF-8") const {
    t::ToolRun run;
    run.environment = {{"LC_ALL", lcAll}};
    run.workingDir = root_;
    run.input = chosen_ + "\n";
    run.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    run.timeoutSeconds = 60;
    return run;
  }

  t::ToolResult run(Runner runner, const std::string& lcAll = "C.UTF-8", bool oneJobAtATime = false) {
    t::ToolRun run = consoleRun(lcAll);
    std::string binary = t::toolPath();
    switch (runner) {
      case Runner::Root: break;
      case Runner::Nobody:
        // The build folder may sit where nobody cannot reach: run a copy from here.
        binary = bin_.file("maskpair");
        t::writeBytes(binary, t::readBytes(t::toolPath()));
        ::chmod(binary.c_str(), 0755);
        run.prefix = t::asNobody();
        break;
      case Runner::FileSizeLimit:
        // No trap for SIGXFSZ here: the tool must survive the signal on its own.
        run.prefix = {"bash", "-c", "ulimit -f 1; exec \"$@\"", "maskpair"};
        break;
      case Runner::LargeFileSizeLimit:
        run.prefix = {"bash", "-c", "ulimit -f 6144; exec \"$@\"", "maskpair"};
        break;
      case Runner::FewOpenFiles: run.prefix = {"prlimit", "--nofile=20", "--"}; break;
      case Runner::MemoryLimit:
        if (kUnderAddressSanitizer) {
          // The sanitizer reserves terabytes of address space; its allocator takes the limit.
          run.environment.emplace_back("ASAN_OPTIONS", kAsanMemoryLimit);
        } else {
          run.prefix = {"prlimit", kMemoryLimit, "--"};
        }
        break;
    }
    std::vector<std::string> command{binary};
    if (oneJobAtATime) command.insert(command.end(), {"-j", "1"});
    return t::runProgram(command, run);
  }

 private:
  t::TempDir temp_;
  t::TempDir bin_;
  std::string root_;
  std::string chosen_;
};

// setpriv needs root.
bool canRun(Runner runner) {
  return runner != Runner::Nobody || ::geteuid() == 0;
}

// Lines of standard error other than those telling what libpng said about a file.
std::vector<std::string> toolErrorLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : t::linesOf(err)) {
    if (line.find(": libpng error: ") != std::string::npos ||
        line.find(": libpng warning: ") != std::string::npos)
      continue;
    // The sanitizer's note that it returned null, as it was told to.
    if (kUnderAddressSanitizer &&
        line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos)
      continue;
    lines.push_back(line);
  }
  return lines;
}

void expectEndedNormally(const t::ToolResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
}

// ---------------------------------------------------------------------------
// One bad file among good ones: x.png fails, a.png and z.png are converted.

// Whether a case runs without an older good out/x.bmp, over one, or both.
enum class OlderOutput {
  WithoutAndOver,
  WithoutOnly,  // the case makes out/x.bmp something else
  OverOnly,     // the case is about the existing out/x.bmp
};

struct FailingFile {
  const char* label;
  void (*make)(const ToolRunFolder& folder);  // makes x.png and whatever the case needs
  std::string_view cause;
  Runner runner = Runner::Root;
  OlderOutput olderOutput = OlderOutput::WithoutAndOver;
  bool smallMemory = false;  // refused before anything big is taken, even without a limit
  // Run with -j 1, which saves a large bitmap while it decodes.
  bool oneJobAtATime = false;
};

// Far above what converting the small pictures takes, with or without the
// sanitizer, and far below any of the sizes the files below claim.
constexpr long kSmallPeakMemoryKb = 200 * 1024;

void writeX(const ToolRunFolder& f, const Bytes& bytes) {
  t::writeBytes(f.inChosen("x.png"), bytes);
}

std::vector<t::PngChunk> withIhdr(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
  auto chunks = goodChunks();
  chunks[t::chunkIndex(chunks, "IHDR")].data = t::ihdrData(width, height, depth, colorType);
  return chunks;
}

const FailingFile kFailingFiles[] = {
    // The input cannot be opened or read, or is no regular file.
    {"Unreadable",
     [](const ToolRunFolder& f) {
       writeX(f, goodPng());
       setMode(f.inChosen("x.png"), 0000);
     },
     cause::kCannotOpen, Runner::Nobody},
    {"UnreadableThroughLink",
     [](const ToolRunFolder& f) {
       makeFolder(f.inChosen("private"), 0700);
       t::writeBytes(f.inChosen("private/real.png"), goodPng());
       makeLink("private/real.png", f.inChosen("x.png"));
     },
     cause::kCannotOpen, Runner::Nobody},
    {"DanglingLink", [](const ToolRunFolder& f) { makeLink("missing.png", f.inChosen("x.png")); },
     cause::kCannotOpen},
    {"LinkLoop", [](const ToolRunFolder& f) { makeLink("x.png", f.inChosen("x.png")); }, cause::kCannotOpen},
    {"Fifo", [](const ToolRunFolder& f) { ASSERT_EQ(::mkfifo(f.inChosen("x.png").c_str(), 0644), 0); },
     cause::kNotRegularFile},
    {"DeviceLink", [](const ToolRunFolder& f) { makeLink("/dev/zero", f.inChosen("x.png")); },
     cause::kNotRegularFile},
    {"ReadingFails",
     // The tool's own memory seen as a file: the system reports an error at its first byte.
     [](const ToolRunFolder& f) { makeLink("/proc/self/mem", f.inChosen("x.png")); }, cause::kCannotRead},

    // Damaged after the signature test. The conformance suite's broken files hold the
    // wrong IHDR and IDAT CRCs, the bad bit depths and colour types and the file
    // without image data (pngsuite_test).
    {"PlteCrc",
     [](const ToolRunFolder& f) {
       t::PngPicture p;
       p.width = 2;
       p.colorType = 3;
       p.samples = {0, 1};
       p.palette = {{1, 2, 3}, {4, 5, 6}};
       auto chunks = t::splitPng(t::encodePng(p));
       chunks[t::chunkIndex(chunks, "PLTE")].badCrc = true;
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"IhdrZeroWidth", [](const ToolRunFolder& f) { writeX(f, t::joinPng(withIhdr(0, 2, 8, 6))); },
     cause::kDamaged},
    {"IhdrTooShort",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IHDR")].data.resize(12);
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"IhdrMissing",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IHDR")));
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"SignatureOnly", [](const ToolRunFolder& f) { writeX(f, cut(goodPng(), 8)); }, cause::kDamaged},
    {"CutInIhdr", [](const ToolRunFolder& f) { writeX(f, cut(goodPng(), 8 + 8 + 6)); }, cause::kDamaged},
    {"CutInIdat",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       const std::size_t idat = t::chunkIndex(chunks, "IDAT");
       writeX(f, cut(goodPng(), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size() / 2));
     },
     cause::kDamaged},
    {"CutBeforeIdatCrc",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       const std::size_t idat = t::chunkIndex(chunks, "IDAT");
       writeX(f, cut(goodPng(), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size()));
     },
     cause::kDamaged},
    {"ChunkLengthPastEnd",
     [](const ToolRunFolder& f) {
       // IDAT's length field says 1 GiB; the file ends long before.
       auto chunks = goodChunks();
       Bytes file = t::joinPng(chunks);
       const std::size_t at = chunkOffset(chunks, t::chunkIndex(chunks, "IDAT"));
       file[at] = 0x40;
       writeX(f, file);
     },
     cause::kDamaged},
    {"ZlibHeaderBroken",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data[0] ^= 0xFF;
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"DeflateBlockTypeInvalid",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data[2] = 0x07;  // final block of the reserved type 3
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"BadFilterType",
     [](const ToolRunFolder& f) {
       Bytes rows(2 * (1 + 3), 0x11);
       rows[0] = 0;
       rows[4] = 5;  // filter types stop at 4
       writeX(f, t::pngFromRawRows(3, 2, 8, 0, rows));
     },
     cause::kDamaged},
    {"ImageDataEmpty",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data.clear();
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"ImageDataTooShort",
     [](const ToolRunFolder& f) {
       // One row of two, in a complete zlib stream.
       writeX(f, t::joinPng({{"IHDR", t::ihdrData(3, 2, 8, 0)},
                             {"IDAT", t::zlibCompress({0, 1, 2, 3})},
                             {"IEND", {}}}));
     },
     cause::kDamaged},

    // Too large for the tool, refused before anything big is allocated.
    {.label = "RasterOf4GiB",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(32768, 32768)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "RasterSizeWrapsAround",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(1000000, 1074)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "RasterOfTerabytes",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(1000000, 1000000)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "BitmapBeyondSigned32",
     // 30000 x 12000: the raster (1.44 GB) fits, the bitmap (2.16 GB) does not.
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(30000, 12000)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    // Memory that cannot be had.
    {"InterlacedBitmapOutOfMemory",
     // Interlaced 10000 x 10000: its passes go straight into a 600 MB bitmap.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(10000, 10000, 1, 0, 1)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},
    {"BitmapOutOfMemory",
     // 10000 x 10000 needs a 600 MB bitmap.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(10000, 10000, 1, 0)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},
    {"InterlacedBitmapOutOfMemoryJustOverTheLimit",
     // Interlaced 8000 x 6000: its 288 MB bitmap is just more than the limit leaves.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(8000, 6000, 1, 0, 1)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},

    // The output cannot be written whole.
    {.label = "ExistingOutputReadOnly",
     .make =
         [](const ToolRunFolder& f) {
           writeX(f, goodPng());
           setMode(f.inChosen("out/x.bmp"), 0444);
         },
     .cause = cause::kCannotWrite,
     .runner = Runner::Nobody,
     .olderOutput = OlderOutput::OverOnly},
    {.label = "ExistingOutputIsFolder",
     .make =
         [](const ToolRunFolder& f) {
           writeX(f, goodPng());
           makeFolder(f.inChosen("out"));
           makeFolder(f.inChosen("out/x.bmp"));
           t::writeBytes(f.inChosen("out/x.bmp/keep"), olderBmp());
         },
     .cause = cause::kCannotWrite,
     .olderOutput = OlderOutput::WithoutOnly},
    {"FileSizeLimit", [](const ToolRunFolder& f) { writeX(f, largerPng()); }, cause::kCannotWrite,
     Runner::FileSizeLimit},
    {"FileSizeLimitPartWayThroughALargeOutput",
     // A 12 MiB bitmap, written in pieces of a few MiB: the limit stops it after the first.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(1024, 2048, 8, 6)); }, cause::kCannotWrite,
     Runner::LargeFileSizeLimit},

    // Damaged where much of a large bitmap is already on its way to the file.
    {.label = "CutPartWayThroughAStreamedPicture",
     .make =
         [](const ToolRunFolder& f) {
           const auto chunks = streamedChunks();
           const std::size_t idat = t::chunkIndex(chunks, "IDAT");
           writeX(f,
                  cut(t::joinPng(chunks), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size() * 3 / 4));
         },
     .cause = cause::kDamaged,
     .oneJobAtATime = true},
    {.label = "ChecksumWrongAtTheEndOfAStreamedPicture",
     // Every row decodes; the image data's checksum, read after them, is wrong.
     .make =
         [](const ToolRunFolder& f) {
           const auto chunks = streamedChunks();
           const std::size_t idat = t::chunkIndex(chunks, "IDAT");
           Bytes file = t::joinPng(chunks);
           file[chunkOffset(chunks, idat) + 8 + chunks[idat].data.size()] ^= 0xFF;
           writeX(f, file);
         },
     .cause = cause::kDamaged,
     .oneJobAtATime = true},
};

// One case, run without or over an older good out/x.bmp.
struct FailingFileRun {
  FailingFile file;
  bool overOlderOutput;
};

void PrintTo(const FailingFileRun& run, std::ostream* os) {
  *os << run.file.label << (run.overOlderOutput ? " over an older out/x.bmp" : "");
}

class OneFileFails : public ::testing::TestWithParam<FailingFileRun> {};

TEST_P(OneFileFails, ReportsItAndConvertsTheOthers) {
  const FailingFile& c = GetParam().file;
  const bool olderOutput = GetParam().overOlderOutput;
  const Runner runner = c.runner;
  MASKPAIR_REQUIRE(canRun(runner), "needs root to run the tool as nobody");

  ToolRunFolder f;
  t::writeBytes(f.inChosen("a.png"), goodPng());
  t::writeBytes(f.inChosen("z.png"), goodPng());
  if (olderOutput) {
    makeFolder(f.inChosen("out"));
    t::writeBytes(f.inChosen("out/x.bmp"), olderBmp());
  }
  ASSERT_NO_FATAL_FAILURE(c.make(f));
  if (IsSkipped()) return;
  if (runner == Runner::Nobody) {
    giveToNobody(f.chosen());
    if (olderOutput) giveToNobody(f.inChosen("out"));
    if (olderOutput) giveToNobody(f.inChosen("out/x.bmp"));
  }
  const Tree before = treeOf(f.root());

  const t::ToolResult result = f.run(runner, "C.UTF-8", c.oneJobAtATime);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{t::causeLine("x.png", c.cause)})
      << result.err;
  if (c.smallMemory) {
    EXPECT_LT(result.peakMemoryKb, kSmallPeakMemoryKb);
  }
  // Exactly the two good files were added; nothing else changed, no partial file.
  Tree expected = before;
  expected["chosen/out"] = "<folder>";
  expected["chosen/out/a.bmp"] = asString(goodBmp());
  expected["chosen/out/z.bmp"] = asString(goodBmp());
  EXPECT_EQ(treeOf(f.root()), expected);
}

std::string caseName(const ::testing::TestParamInfo<FailingFileRun>& info) {
  return std::string(info.param.file.label) + (info.param.overOlderOutput ? "_OverOlderOutput" : "");
}

// Each case without and over an older good out/x.bmp, where both make sense.
std::vector<FailingFileRun> failingFileVariants() {
  std::vector<FailingFileRun> variants;
  for (const FailingFile& c : kFailingFiles) {
    if (c.olderOutput != OlderOutput::OverOnly) variants.push_back({c, false});
    if (c.olderOutput != OlderOutput::WithoutOnly) variants.push_back({c, true});
  }
  return variants;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneFileFails, ::testing::ValuesIn(failingFileVariants()), caseName);

// Takes all the free space of the file system at `at` but `blocks` blocks with a file
// that the batch ignores.
void leaveFree(const std::string& at, std::uint64_t blocks) {
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(at.c_str(), &disk), 0);
  ASSERT_GT(disk.f_bavail, blocks);
  t::writeBytes(at + "/filler", Bytes((disk.f_bavail - blocks) * disk.f_bsize, 0x5a));
}

// A real full disk: the chosen folder is a small tmpfs with room left for the two
// small bitmaps but not for x.bmp.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& at) : at_(at), tmpfs_(at, 64 * 1024) {}
  bool mounted() const { return tmpfs_.mounted(); }
  void leaveFree(std::uint64_t pages) const { ::maskpair::leaveFree(at_, pages); }

 private:
  std::string at_;
  t::TmpfsMount tmpfs_;
};

// Runs the tool over a full disk with room for a.bmp and z.bmp but not for x.bmp:
// x.png is reported, and nothing changes but the two outputs added.
void expectOnlyXToFindNoRoom(ToolRunFolder& f) {
  const Tree before = treeOf(f.root());

  const t::ToolResult result = f.run(Runner::Root);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{t::causeLine("x.png", cause::kCannotWrite)})
      << result.err;
  Tree expected = before;
  expected["chosen/out"] = "<folder>";
  expected["chosen/out/a.bmp"] = asString(goodBmp());
  expected["chosen/out/z.bmp"] = asString(goodBmp());
  EXPECT_EQ(treeOf(f.root()), expected);
}

TEST(DiskFull, OutputThatDoesNotFitIsReportedAndLeavesNothingPartial) {
  for (const bool olderOutput : {false, true}) {
    SCOPED_TRACE(olderOutput ? "over an older output" : "no older output");
    ToolRunFolder f;
    SmallDisk disk(f.chosen());
    MASKPAIR_REQUIRE(disk.mounted(), "needs root to mount a small tmpfs");
    t::writeBytes(f.inChosen("a.png"), goodPng());
    t::writeBytes(f.inChosen("z.png"), goodPng());
    t::writeBytes(f.inChosen("x.png"), largerPng());  // a 24 KiB bitmap
    if (olderOutput) {
      makeFolder(f.inChosen("out"));
      t::writeBytes(f.inChosen("out/x.bmp"), olderBmp());
    }
    ASSERT_NO_FATAL_FAILURE(disk.leaveFree(3));  // a.bmp, z.bmp and one block to spare
    ASSERT_NO_FATAL_FAILURE(expectOnlyXToFindNoRoom(f));
  }
}

// A full ext4 disk, where a bitmap of a few MiB is written in pieces that are sent to
// the device one by one: the piece that finds no room fails that output alone.
TEST(DiskFull, OnExt4AnOutputOfSeveralPiecesThatDoesNotFitIsReported) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount a file system");
  MASKPAIR_REQUIRE_PROGRAM("mkfs.ext4");
  t::TempDir images;
  for (const bool olderOutput : {false, true}) {
    SCOPED_TRACE(olderOutput ? "over an older output" : "no older output");
    ToolRunFolder f;
    t::LoopMount disk(images.file("disk.img"), f.chosen());
    std::string problem = disk.make({"mkfs.ext4", "-q", "-F", "-b", "4096", "-m", "0"}, 32u << 20);
    ASSERT_TRUE(problem.empty()) << problem;
    problem = disk.mount();
    ASSERT_TRUE(problem.empty()) << problem;
    t::writeBytes(f.inChosen("a.png"), goodPng());
    t::writeBytes(f.inChosen("z.png"), goodPng());
    t::writeBytes(f.inChosen("x.png"), t::zeroPng(1024, 1100, 8, 6));  // a 6.4 MiB bitmap
    if (olderOutput) {
      makeFolder(f.inChosen("out"));
      t::writeBytes(f.inChosen("out/x.bmp"), olderBmp());
    }
    // Room for a.bmp, z.bmp and the folder's blocks, and for one piece of x.bmp at most.
    ASSERT_NO_FATAL_FAILURE(leaveFree(f.chosen(), 256));
    ::sync();
    ASSERT_NO_FATAL_FAILURE(expectOnlyXToFindNoRoom(f));
    ASSERT_TRUE(disk.unmount());
  }
}

// The cause goes through the same text layer as every other message: stored bytes
// under Shift-JIS, UTF-8 where the locale cannot show Japanese.
TEST(CauseLine, ComesInTheCodesetOfTheLocale) {
  const struct {
    const char* locale;
    std::string line;
  } cases[] = {{"ja_JP.SJIS", "x.png: " + std::string(cause::kDamaged)},
               {"C", t::causeLine("x.png", cause::kDamaged) + "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (std::string(c.locale) != "C") MASKPAIR_REQUIRE_LOCALE(c.locale);
    ToolRunFolder f;
    auto chunks = goodChunks();
    chunks[t::chunkIndex(chunks, "IDAT")].badCrc = true;
    t::writeBytes(f.inChosen("x.png"), t::joinPng(chunks));
    const t::ToolResult result = f.run(Runner::Root, c.locale);
    expectEndedNormally(result);
    EXPECT_NE(result.err.find("\n" + c.line), std::string::npos) << result.err;  // after libpng's line
  }
}

// ---------------------------------------------------------------------------
// Damage after the image data is never looked at: the file converts as if whole.

struct LateDamage {
  const char* label;
  Bytes (*make)();
};

const LateDamage kLateDamage[] = {
    {"AncillaryCrcAfterImage",
     [] {
       auto chunks = goodChunks();
       t::PngChunk text{.type = "tEXt", .data = {'k', 0, 'v'}, .badCrc = true};
       chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IEND")), text);
       return t::joinPng(chunks);
     }},
    {"IendCrc",
     [] {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IEND")].badCrc = true;
       return t::joinPng(chunks);
     }},
    {"IendMissing",
     [] {
       auto chunks = goodChunks();
       chunks.pop_back();
       return t::joinPng(chunks);
     }},
    {"IendCut", [] { return cut(goodPng(), goodPng().size() - 5); }},
    {"GarbageAfterIend",
     [] {
       Bytes file = goodPng();
       file.insert(file.end(), {0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 0xff, 'x'});
       return file;
     }},
    {"ExtraImageDataAfterImage",
     [] {
       auto chunks = goodChunks();
       chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IEND")),
                     t::PngChunk{.type = "IDAT", .data = {1, 2, 3, 4}, .badCrc = true});
       return t::joinPng(chunks);
     }},
};

class DamageAfterImage : public ::testing::TestWithParam<LateDamage> {};

TEST_P(DamageAfterImage, StillConverts) {
  ToolRunFolder f;
  t::writeBytes(f.inChosen("x.png"), GetParam().make());
  const t::ToolResult result = f.run(Runner::Root);
  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{}) << result.err;
  EXPECT_EQ(t::readBytes(f.inChosen("out/x.bmp")), goodBmp());
  EXPECT_EQ(t::listFolder(f.inChosen("out")), std::vector<std::string>{"x.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageAfterImage, ::testing::ValuesIn(kLateDamage), t::NamedAfterCase());

// ---------------------------------------------------------------------------
// The folder "out" cannot be made, entered or written: every file is reported, and
// nothing is written anywhere, neither in the chosen folder nor above it.

struct UnusableOut {
  const char* label;
  void (*make)(const ToolRunFolder& folder);
  std::string_view cause;
  Runner runner = Runner::Root;
};

const UnusableOut kUnusableOuts[] = {
    {"OutIsAFile", [](const ToolRunFolder& f) { t::writeBytes(f.inChosen("out"), olderBmp()); },
     cause::kCannotEnterOut},
    {"OutIsADanglingLink", [](const ToolRunFolder& f) { makeLink("elsewhere", f.inChosen("out")); },
     cause::kCannotEnterOut},
    {"OutIsALinkToAFile",
     [](const ToolRunFolder& f) {
       t::writeBytes(f.inChosen("out.txt"), olderBmp());
       makeLink("out.txt", f.inChosen("out"));
     },
     cause::kCannotEnterOut},
    {"OutCannotBeOpened",
     [](const ToolRunFolder& f) {
       giveToNobody(f.chosen());
       makeFolder(f.inChosen("out"), 0000);
     },
     cause::kCannotEnterOut, Runner::Nobody},
    {"OutCannotBeSearched",
     [](const ToolRunFolder& f) {
       giveToNobody(f.chosen());
       makeFolder(f.inChosen("out"), 0666);
       giveToNobody(f.inChosen("out"));
     },
     cause::kCannotWrite, Runner::Nobody},
    {"OutReadOnly",
     [](const ToolRunFolder& f) {
       giveToNobody(f.chosen());
       makeFolder(f.inChosen("out"), 0555);
       giveToNobody(f.inChosen("out"));
     },
     cause::kCannotWrite, Runner::Nobody},
    {"ChosenFolderReadOnly",
     // Owned by root: nobody may read it but not make "out" in it.
     [](const ToolRunFolder&) {}, cause::kCannotCreateOut, Runner::Nobody},
};

class OutUnusable : public ::testing::TestWithParam<UnusableOut> {};

TEST_P(OutUnusable, EveryFileReportedNothingWritten) {
  const UnusableOut& c = GetParam();
  MASKPAIR_REQUIRE(canRun(c.runner), "needs root to run the tool as nobody");
  ToolRunFolder f;
  t::writeBytes(f.inChosen("x.png"), goodPng());
  t::writeBytes(f.inChosen("y.png"), goodPng());
  ASSERT_NO_FATAL_FAILURE(c.make(f));
  const Tree before = treeOf(f.root());

  const t::ToolResult result = f.run(c.runner);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  std::vector<std::string> lines = toolErrorLines(result.err);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{t::causeLine("x.png", c.cause), t::causeLine("y.png", c.cause)}))
      << result.err;
  EXPECT_EQ(treeOf(f.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutUnusable, ::testing::ValuesIn(kUnusableOuts), t::NamedAfterCase());

// ---------------------------------------------------------------------------
// The chosen folder cannot be made the current folder.

TEST(ChosenFolder, CannotBeEnteredEndsWithThePathErrorAndWritesNothing) {
  MASKPAIR_REQUIRE(canRun(Runner::Nobody), "needs root to run the tool as nobody");
  ToolRunFolder f;
  t::writeBytes(f.inChosen("a.png"), goodPng());
  setMode(f.chosen(), 0700);  // root's: nobody sees it but cannot enter it
  // Where the tool is started: converting here instead would be writing where nobody asked.
  t::writeBytes(f.root() + "/here.png", goodPng());
  giveToNobody(f.root());
  const Tree before = treeOf(f.root());

  const t::ToolResult result = f.run(Runner::Nobody);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::utf8FromSjis(messages::kAnnouncementBeforePath) + f.chosen() +
                            t::utf8FromSjis(messages::kAnnouncementAfterPath) +
                            t::utf8FromSjis(messages::kPathError));
  EXPECT_EQ(treeOf(f.root()), before);
}

// ---------------------------------------------------------------------------
// In-process cases that a folder cannot set up: a 256-byte name cannot exist on
// disk, and a file that vanishes between listing and conversion needs exact timing.

using testing::RecordingConsole;

class ConverterRefuses : public t::InTempDir {};

TEST_F(ConverterRefuses, NameOf256BytesIsRefusedNotCut) {
  const std::string name = std::string(252, 'n') + ".png";
  // The same name cut to 255 bytes is a real file here, which a cut would convert.
  t::writeBytes(name.substr(0, 255), goodPng());
  RecordingConsole console;
  EXPECT_EQ(t::convertAndReport(name.c_str(), console), ConvertOutcome::NameTooLong);
  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(console.err(), name + ": " + std::string(cause::kNameTooLong));
  EXPECT_FALSE(t::fileExists("out"));
  EXPECT_EQ(t::currentFolder(), dir());
}

TEST_F(ConverterRefuses, FileThatVanishedAfterListing) {
  t::writeBytes("gone.png", goodPng());
  t::writeBytes("kept.png", goodPng());
  const std::vector<DirectoryEntry> entries = listPngEntries().entries;
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(::unlink("gone.png"), 0);
  RecordingConsole console;
  for (const DirectoryEntry& entry : entries) t::convertAndReport(entry.name.c_str(), console);
  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(console.err(), "gone.png: " + std::string(cause::kCannotOpen));
  EXPECT_EQ(t::listFolder("out"), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(t::currentFolder(), dir());
}

// ---------------------------------------------------------------------------
// Limits of the process that a long batch meets: every file it opens is closed again.

TEST(ProcessLimits, ManyFilesConvertUnderASmallLimitOfOpenFiles) {
  ToolRunFolder f;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string stem = "p" + std::to_string(100 + i);
    t::writeBytes(f.inChosen(stem + ".png"), goodPng());
    expected.push_back(stem + ".bmp");
  }
  const t::ToolResult result = f.run(Runner::FewOpenFiles);
  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{}) << result.err;
  EXPECT_EQ(t::listFolder(f.inChosen("out")), expected);
  EXPECT_EQ(t::readBytes(f.inChosen("out/p139.bmp")), goodBmp());
}

// ---------------------------------------------------------------------------
// The regression files: what the tool does with each one, written out one
// by one so that a change in how any of them is treated shows up. A file added to
// tests/data/regressions needs its line here.

constexpr std::string_view kConverts{};  // no cause: the file converts

struct RegressionFile {
  const char* name;
  std::string_view cause;  // on standard error, or kConverts
};

const RegressionFile kRegressionFiles[] = {
    {"adam7-cut-zlib.png", cause::kDamaged},
    {"iend-missing-bad-text-after-image.png", kConverts},
    {"splt-claims-1.7GiB.png", cause::kDamaged},
};

bool isPngName(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

TEST(Regressions, EachFileIsTreatedAsTheTableSays) {
  const std::string source = t::testDataDir() + "/regressions";
  std::vector<std::string> pngNames;
  for (const std::string& name : t::listFolder(source)) {
    if (isPngName(name)) pngNames.push_back(name);
  }
  std::vector<std::string> tableNames;
  for (const RegressionFile& file : kRegressionFiles) tableNames.emplace_back(file.name);
  ASSERT_EQ(tableNames, pngNames) << "every file of " << source << " has one line in the table, in order";

  // All in one batch, beside the folder's README, which is no PNG name and stays untouched.
  ToolRunFolder f;
  for (const std::string& name : t::listFolder(source)) {
    t::writeBytes(f.inChosen(name), t::readBytes(source + "/" + name));
  }
  const Tree before = treeOf(f.root());
  const t::ToolResult result = f.run(Runner::Root);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  std::vector<std::string> expectedLines;
  Tree expected = before;
  for (const RegressionFile& file : kRegressionFiles) {
    const std::string name = file.name;
    if (file.cause != kConverts) {
      expectedLines.push_back(t::causeLine(name, file.cause));
      continue;
    }
    SCOPED_TRACE(name);
    const t::ReferencePicture picture = t::referencePngFile(source + "/" + name);
    expected["chosen/out"] = "<folder>";
    expected["chosen/out/" + name.substr(0, name.size() - 3) + "bmp"] =
        asString(t::expectedMaskPairBmp(picture.width, picture.height, picture.pixels));
  }
  std::vector<std::string> lines = toolErrorLines(result.err);
  std::sort(lines.begin(), lines.end());
  std::sort(expectedLines.begin(), expectedLines.end());
  EXPECT_EQ(lines, expectedLines) << result.err;
  // Exactly the bitmaps of the files that convert, and nothing else anywhere: no
  // temporary file, no partial bitmap.
  EXPECT_EQ(treeOf(f.root()), expected);
  // Each file is a few bytes that claim far more: none of it may be taken on trust.
  EXPECT_LT(result.peakMemoryKb, kSmallPeakMemoryKb);
}

}  // namespace
}  // namespace maskpair
