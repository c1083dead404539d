// Folders that cannot take the outputs, and limits a whole batch meets: the built
// tool on real folders. A full disk, an "out" that cannot be made, entered or
// written, a chosen folder that cannot be entered, few open files.

#include <gtest/gtest.h>

#include "tests/support/failure_run.h"

namespace maskpair {
namespace {

using namespace failure_tests;  // NOLINT(google-build-using-namespace): the suite's shared vocabulary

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

}  // namespace
}  // namespace maskpair
