// A crash: the file system cut off with its journal written and the file data not,
// on a real file system in a loop-mounted image, after a run and in the middle of one.
// Each output is then the older or the newer whole file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/file_system_images.h"
#include "tests/support/files.h"
#include "tests/support/loop_mount.h"
#include "tests/support/output_pictures.h"
#include "tests/support/requirements.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_launch.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;
using t::expectOlderOrNewerOutputs;
using t::joined;
using t::Launch;
using t::LoopMount;
using t::makePicture;
using t::outputInodes;
using t::outputsWrittenSince;
using t::Picture;
using t::RerunBatch;
using t::runToEnd;
using t::startTool;
using t::syncFolder;
using t::Temporary;
using t::waitFor;
using t::Workspace;
using t::writeRerunBatch;

// ---------------------------------------------------------------------------
// A crash: the file system cut off with its journal written and the file data not,
// on a real file system in a loop-mounted image.

// The file system's "going down" request, which ext4 and XFS share; with this flag
// the journal is written first, as a crash after a commit leaves it.
constexpr unsigned long kShutdownIoctl = 0x8004587D;
constexpr std::uint32_t kShutdownAfterLogFlush = 1;

struct FileSystemCase {
  const char* label;
  std::vector<std::string> mkfs;
  std::uint64_t imageBytes;
  Temporary temporary;
};

const FileSystemCase kFileSystems[] = {
    {"Ext4", {"mkfs.ext4", "-q", "-F"}, 64u << 20, Temporary::Unnamed},
    {"Ext4NamedTemporary", {"mkfs.ext4", "-q", "-F"}, 64u << 20, Temporary::Named},
    {"Xfs", {"mkfs.xfs", "-q", "-f"}, 320u << 20, Temporary::Unnamed},
};

// What a case says of its file system.
const FileSystemCase& fileSystemOf(const FileSystemCase& c) {
  return c;
}

// A fresh file system of the case's kind, loop-mounted at `at` for the test, and cut
// off as by a crash when the test says.
template <typename Case>
class CrashOnFileSystem : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const FileSystemCase& c = fileSystemOf(this->GetParam());
    MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount a file system image");
    MASKPAIR_REQUIRE_PROGRAM(c.mkfs[0]);
    MASKPAIR_REQUIRE_PROGRAM("mount");
    ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
    std::string problem = disk.make(c.mkfs, c.imageBytes);
    MASKPAIR_REQUIRE(problem.empty(), problem);
    problem = disk.mount();
    MASKPAIR_REQUIRE(problem.empty(), problem);
  }

  // The file system's journal written, its data not, and then nothing at all: what a
  // crash leaves. False when the file system refuses.
  bool crash() const {
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    std::uint32_t flags = kShutdownAfterLogFlush;
    const int shut = ::ioctl(fd, kShutdownIoctl, &flags);
    ::close(fd);
    return shut == 0;
  }

  // Mounts the file system again, as after a reboot; empty on success.
  std::string remount() {
    if (!disk.unmount()) return "cannot unmount " + at;
    return disk.mount();
  }

  t::TempDir temp;
  const std::string at = temp.file("mnt");
  LoopMount disk{temp.file("disk.img"), at};
};

class CrashAfterRerun : public CrashOnFileSystem<FileSystemCase> {};

TEST_P(CrashAfterRerun, LeavesTheOlderOrTheNewerWholeFile) {
  const FileSystemCase& c = GetParam();

  Workspace w(at + "/chosen");
  const Picture older = makePicture(300, 200, 1);
  const Picture newer = makePicture(300, 200, 2);
  const Picture added = makePicture(120, 90, 3);
  Launch launch = w.launch();
  launch.errorFile = temp.file("stderr.txt");
  launch.temporary = c.temporary;

  t::writeBytes(w.inChosen("x.png"), older.png);
  ASSERT_EQ(runToEnd(launch).exitStatus, 0);
  ASSERT_TRUE(syncFolder(at));
  t::writeBytes(w.inChosen("x.png"), newer.png);
  t::writeBytes(w.inChosen("y.png"), added.png);
  ASSERT_TRUE(syncFolder(at));
  ASSERT_EQ(runToEnd(launch).exitStatus, 0);

  MASKPAIR_REQUIRE(crash(), "the file system refuses to be shut down");
  const std::string problem = remount();
  ASSERT_TRUE(problem.empty()) << problem;

  const Bytes x = t::readBytes(w.inChosen("out/x.bmp"));
  EXPECT_TRUE(x == older.bmp || x == newer.bmp)
      << "out/x.bmp has " << x.size() << " bytes, a whole one " << newer.bmp.size();
  // y.bmp had no older file: it is there whole, or not at all.
  std::vector<std::string> names = t::listFolder(w.inChosen("out"));
  if (t::fileExists(w.inChosen("out/y.bmp"))) {
    EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == added.bmp)
        << "out/y.bmp has " << t::readBytes(w.inChosen("out/y.bmp")).size() << " bytes";
    EXPECT_EQ(names, (std::vector<std::string>{"x.bmp", "y.bmp"}));
  } else {
    EXPECT_EQ(names, std::vector<std::string>{"x.bmp"}) << joined(names);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CrashAfterRerun, ::testing::ValuesIn(kFileSystems),
                         t::NamedAfterCase());

// A crash while outputs are on their way: the file system cut off in the middle of
// a batch that replaces older outputs and adds new ones; and of one whose bitmaps are
// large enough to be streamed while they decode, each by the worker whose picture is
// the next to be written.
struct BatchCrashCase {
  const char* label;
  FileSystemCase fileSystem;
  int replaced;
  int added;
  std::uint32_t width;
  std::uint32_t height;
  int writtenBeforeTheCrash;
  std::vector<std::string> options;
};

const FileSystemCase& fileSystemOf(const BatchCrashCase& c) {
  return c.fileSystem;
}

const BatchCrashCase kBatchCrashes[] = {
    {"Ext4", kFileSystems[0], 100, 40, 200, 100, 10, {}},
    {"Ext4NamedTemporary", kFileSystems[1], 100, 40, 200, 100, 10, {}},
    {"Xfs", kFileSystems[2], 100, 40, 200, 100, 10, {}},
    {"Ext4StreamedByWorkers",
     {"Ext4", {"mkfs.ext4", "-q", "-F"}, 256u << 20, Temporary::Unnamed},
     4,
     2,
     1500,
     1000,
     1,
     {"-j", "4"}},
    {"XfsStreamedByWorkersNamedTemporary",
     {"Xfs", {"mkfs.xfs", "-q", "-f"}, 320u << 20, Temporary::Named},
     4,
     2,
     1500,
     1000,
     1,
     {"-j", "4"}},
};

class CrashInTheMiddleOfABatch : public CrashOnFileSystem<BatchCrashCase> {};

TEST_P(CrashInTheMiddleOfABatch, LeavesEachOutputOlderOrNewerWhole) {
  const BatchCrashCase& c = GetParam();

  // The crash has to come while the tool is still at work; a tool that finished too
  // soon gets another folder.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w(at + "/chosen" + std::to_string(attempt));
    const RerunBatch batch = writeRerunBatch(w.chosen(), c.replaced, c.added, c.width, c.height);
    // A file of the test's own, synced with the rest: whether the file system kept
    // what was on it before the run at all.
    const Bytes sentinel(100000, static_cast<std::uint8_t>(0x40 + attempt));
    const std::string sentinelPath = at + "/sentinel" + std::to_string(attempt);
    t::writeBytes(sentinelPath, sentinel);
    ASSERT_TRUE(syncFolder(at));
    const std::map<std::string, ino_t> before = outputInodes(w.chosen(), batch);
    Launch launch = w.launch();
    launch.errorFile = temp.file("stderr.txt");
    launch.temporary = c.fileSystem.temporary;
    launch.options = c.options;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    bool running = true;
    while (outputsWrittenSince(w.chosen(), batch, before) < c.writtenBeforeTheCrash) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) {
        running = false;
        break;
      }
      ::usleep(100);  // short enough to come while later outputs are on their way
    }
    if (!running) continue;

    MASKPAIR_REQUIRE(crash(), "the file system refuses to be shut down");
    waitFor(pid);  // every later output fails: the file system is gone
    const std::string problem = remount();
    ASSERT_TRUE(problem.empty()) << problem;

    if (t::readBytes(sentinelPath) != sentinel) {
      // Seen once on a loaded machine: every file of the image came back empty, the
      // older outputs the run never touched too. Then the image, not the tool, lost
      // what was synced, and this attempt says nothing of the tool.
      std::printf("the file system lost the test's own synced file in the crash: another attempt\n");
      ASSERT_TRUE(disk.unmount());
      const std::string remade = disk.make(c.fileSystem.mkfs, c.fileSystem.imageBytes);
      ASSERT_TRUE(remade.empty()) << remade;
      const std::string mounted = disk.mount();
      ASSERT_TRUE(mounted.empty()) << mounted;
      continue;
    }
    const int newer = expectOlderOrNewerOutputs(w.chosen(), batch, true);
    EXPECT_GE(newer, 1) << "the outputs named before the crash are not there";
    return;
  }
  FAIL() << "the tool finished every time before the crash could come";
}

INSTANTIATE_TEST_SUITE_P(Batches, CrashInTheMiddleOfABatch, ::testing::ValuesIn(kBatchCrashes),
                         t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
