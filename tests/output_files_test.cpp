// What the outputs are as files: their permissions, the temporaries a killed run left
// and who clears them, an older output that may not be written over, and a system
// without /proc.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/output_pictures.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/seccomp_filter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;
using t::Ending;
using t::kNoNamingByDescriptor;
using t::largePicture;
using t::Launch;
using t::makePicture;
using t::OlderOutput;
using t::openFileOnceWriting;
using t::Picture;
using t::Refusal;
using t::runToEnd;
using t::startTool;
using t::Temporary;
using t::waitFor;
using t::Workspace;

// ---------------------------------------------------------------------------
// The output's permissions: what a newly created file gets, either way of writing,
// and the folder out/ when the tool makes it.

TEST(OutputMode, IsReadWriteForAllLessTheUmask) {
  const Picture picture = makePicture(3, 2, 1);
  const struct {
    mode_t umask;
    mode_t mode;
    mode_t folderMode;
  } cases[] = {{022, 0644, 0755}, {002, 0664, 0775}, {027, 0640, 0750}, {077, 0600, 0700}, {0, 0666, 0777}};
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    for (const auto& c : cases) {
      for (const OlderOutput olderOutput : {OlderOutput::Absent, OlderOutput::Present}) {
        SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed" : "named") +
                     " temporary, umask 0" + std::to_string(c.umask) +
                     (olderOutput == OlderOutput::Present ? ", over an older output" : ""));
        Workspace w;
        t::writeBytes(w.inChosen("x.png"), picture.png);
        if (olderOutput == OlderOutput::Present) {
          ::mkdir(w.inChosen("out").c_str(), 0755);
          t::writeBytes(w.inChosen("out/x.bmp"), makePicture(1, 1, 2).bmp);
          ::chmod(w.inChosen("out/x.bmp").c_str(), 0600);
        }
        Launch launch = w.launch();
        launch.temporary = temporary;
        launch.umask = c.umask;
        const Ending ending = runToEnd(launch);
        EXPECT_EQ(ending.exitStatus, 0) << w.errors();
        struct stat status {};
        ASSERT_EQ(::stat(w.inChosen("out/x.bmp").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        if (olderOutput == OlderOutput::Absent) {
          ASSERT_EQ(::stat(w.inChosen("out").c_str(), &status), 0);
          EXPECT_EQ(status.st_mode & 07777, c.folderMode);
        }
        EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
        EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Temporaries that a kill left behind: a later run clears them away, and never one
// that a run still going is writing.

// The id of a process that has just ended: alive no more, and not soon given again.
pid_t idOfAnEndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Waits until `pid` has a file open under `folder` that has bytes, and gives its path;
// empty when the tool ended first, which has then been waited for.
std::string fileWithBytesOpenUnder(pid_t pid, const std::string& folder) {
  return openFileOnceWriting(pid, folder, true);
}

TEST(StaleTemporary, LeftByAKillIsClearedByTheNextRun) {
  const Bytes older = makePicture(2, 2, 9).bmp;
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    t::writeBytes(w.inChosen("out/x.bmp"), older);
    Launch launch = w.launch();
    launch.temporary = Temporary::Named;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    // Killed once its temporary has bytes: what a kill in the middle of a write leaves.
    const std::string open = fileWithBytesOpenUnder(pid, w.inChosen("out/"));
    if (open.empty()) continue;
    ::kill(pid, SIGKILL);
    waitFor(pid);
    if (!t::fileExists(open)) continue;
    ASSERT_EQ(t::listFolder(w.inChosen("out")).size(), 2u);

    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
      launch.temporary = temporary;
      EXPECT_EQ(runToEnd(launch).exitStatus, 0) << w.errors();
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    }
    return;
  }
  FAIL() << "the tool was never seen with bytes in its temporary";
}

// A run in another PID namespace (a container sharing the folder) cannot see the
// writing run's process: the mark the writer holds on its temporary keeps it.
TEST(StaleTemporary, RunThatCannotSeeTheWriterLeavesItsTemporary) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    Launch writer = w.launch();
    writer.temporary = Temporary::Named;
    const pid_t pid = startTool(writer);
    ASSERT_GT(pid, 0);
    const std::string open = fileWithBytesOpenUnder(pid, w.inChosen("out/"));
    if (open.empty()) continue;
    // The other run converts a small picture of another folder whose out is a link to
    // the same one, so that it looks into out/ at once.
    const std::string otherFolder = w.root() + "/other";
    ASSERT_EQ(::mkdir(otherFolder.c_str(), 0755), 0);
    t::writeBytes(otherFolder + "/y.png", makePicture(2, 3, 4).png);
    ASSERT_EQ(::symlink(w.inChosen("out").c_str(), (otherFolder + "/out").c_str()), 0);
    Launch other = w.launch();
    other.chosen = otherFolder;
    other.errorFile = w.root() + "/other-stderr.txt";
    other.prefix = {"unshare", "--pid", "--fork"};
    // The writer is held where it is, its temporary half written, until the other
    // run has ended.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    if (!t::fileExists(open)) {  // done just before it was held
      ::kill(pid, SIGCONT);
      waitFor(pid);
      continue;
    }
    const Ending otherEnding = runToEnd(other);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const Ending writerEnding = waitFor(pid);
    EXPECT_EQ(otherEnding.exitStatus, 0);
    EXPECT_EQ(writerEnding.exitStatus, 0);
    EXPECT_EQ(w.errors(), "");
    EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    return;
  }
  FAIL() << "the tool was never seen with bytes in its temporary";
}

TEST(StaleTemporary, OnlyThoseNobodyHoldsAreCleared) {
  Workspace w;
  const Picture picture = makePicture(3, 2, 1);
  t::writeBytes(w.inChosen("x.png"), picture.png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  const std::string ended = std::to_string(idOfAnEndedProcess());
  const std::string alive = std::to_string(::getpid());
  const Bytes bytes(100, 7);
  const std::string elsewhere = w.root() + "/elsewhere";
  t::writeBytes(elsewhere, bytes);
  auto temporary = [&w](const std::string& pid, const std::string& counter) {
    return w.inChosen("out/.maskpair-" + pid + "-" + counter + ".tmp");
  };
  struct Case {
    const char* label;
    std::string path;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"an ended run's", temporary(ended, "0"), true},
      {"another of an ended run's", temporary(ended, "17"), true},
      {"an ended run's without a byte yet", temporary(ended, "1"), true},
      // What a live process's id says is nothing: a run in another PID namespace,
      // or a container's first process before this one, had it.
      {"a live process's, not held", temporary(alive, "0"), true},
      {"a container's first process's", temporary("1", "0"), true},
      {"an ended run's, held by a live process", temporary(ended, "2"), false},
      {"a folder of that name", temporary(ended, "3"), false},
      {"a link of that name", temporary(ended, "4"), false},
      {"another suffix", temporary(ended, "5") + "x", false},
      {"no counter", temporary(ended, ""), false},
      {"no process id", temporary("", "6"), false},
      {"a leading zero", temporary("0" + ended, "7"), false},
      {"a process id beyond any", temporary("99999999999", "8"), false},
  };
  t::writeBytes(temporary(ended, "0"), bytes);
  t::writeBytes(temporary(ended, "17"), bytes);
  t::writeBytes(temporary(ended, "1"), {});
  t::writeBytes(temporary(alive, "0"), bytes);
  t::writeBytes(temporary("1", "0"), {});
  t::writeBytes(temporary(ended, "2"), bytes);
  // Held as another machine's or another PID namespace's run holds its temporary.
  const int held = ::open(temporary(ended, "2").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::mkdir(temporary(ended, "3").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), temporary(ended, "4").c_str()), 0);
  for (const std::string& path : {temporary(ended, "5") + "x", temporary(ended, ""), temporary("", "6"),
                                  temporary("0" + ended, "7"), temporary("99999999999", "8")}) {
    t::writeBytes(path, bytes);
  }

  const Ending ending = runToEnd(w.launch());
  ::close(held);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    struct stat status {};
    EXPECT_EQ(::lstat(c.path.c_str(), &status) != 0, c.cleared) << c.path;
  }
  EXPECT_TRUE(t::readBytes(elsewhere) == bytes);
}

// Every run as a container's first process has the process id 1, so the temporaries
// a killed one left carry the id the next one names its own with.
TEST(StaleTemporary, LeftByAnEarlierRunOfTheSameProcessIdIsCleared) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  Workspace w;
  const Picture picture = makePicture(3, 2, 1);
  t::writeBytes(w.inChosen("x.png"), picture.png);
  t::writeBytes(w.inChosen("y.png"), makePicture(4, 4, 2).png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  for (const char* counter : {"0", "1", "2"}) {
    t::writeBytes(w.inChosen(std::string("out/.maskpair-1-") + counter + ".tmp"), Bytes(100, 7));
  }
  Launch launch = w.launch();
  launch.temporary = Temporary::Named;
  launch.prefix = {"unshare", "--pid", "--fork"};
  const Ending ending = runToEnd(launch);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
  EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == makePicture(4, 4, 2).bmp);
  EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
}

// ---------------------------------------------------------------------------
// An older output whose mode lets nobody write it is refused and kept, even for root,
// which passes every access check; one that somebody may write is replaced.

TEST(ReadOnlyOlderOutput, IsKeptEvenForRoot) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root, for whom permission bits do not count");
  const Picture picture = makePicture(3, 2, 1);
  const Bytes older = makePicture(1, 1, 2).bmp;
  const struct {
    mode_t mode;
    bool kept;
  } cases[] = {{0444, true},  {0400, true},  {0000, true},  {0555, true},
               {0644, false}, {0200, false}, {0464, false}, {0446, false}};
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed" : "named") + " temporary, mode 0" +
                   std::to_string(c.mode >> 6) + std::to_string(c.mode >> 3 & 7) +
                   std::to_string(c.mode & 7));
      Workspace w;
      t::writeBytes(w.inChosen("x.png"), picture.png);
      ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
      t::writeBytes(w.inChosen("out/x.bmp"), older);
      ASSERT_EQ(::chmod(w.inChosen("out/x.bmp").c_str(), c.mode), 0);
      Launch launch = w.launch();
      launch.temporary = temporary;
      EXPECT_EQ(runToEnd(launch).exitStatus, 0) << w.errors();
      EXPECT_EQ(w.errors(), c.kept ? t::causeLine("x.png", messages::cause::kCannotWrite) + "\n" : "");
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == (c.kept ? older : picture.bmp));
      struct stat status {};
      ASSERT_EQ(::stat(w.inChosen("out/x.bmp").c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.kept ? c.mode : 0644);
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
    }
  }
}

// ---------------------------------------------------------------------------
// Without /proc (a chroot, a bare container) a file without a name is named through
// its descriptor itself, which kernels before 6.10 allow only to a privileged
// process; there an ordinary user's output goes through a named temporary file.
// Either way it is written, for root and for an ordinary user, on a kernel that lets
// that user name the file by its descriptor and on one that refuses (EPERM).

TEST(WithoutProc, OutputsAreStillWritten) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to hide /proc in a mount namespace of its own");
  // The sanitizer's runtime reads its options and the threads from /proc.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime cannot run without /proc";
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  MASKPAIR_REQUIRE_PROGRAM("setpriv");
  const Picture replaced = makePicture(5, 4, 1);
  const Picture added = makePicture(4, 5, 2);
  const struct {
    const char* label;
    bool asNobody;
    std::vector<Refusal> refusals;
  } cases[] = {{"as root", false, {}},
               {"as nobody", true, {}},
               {"as nobody on a kernel that refuses naming by descriptor", true, {kNoNamingByDescriptor}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool asNobody = c.asNobody;
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), replaced.png);
    t::writeBytes(w.inChosen("y.png"), added.png);
    ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
    t::writeBytes(w.inChosen("out/x.bmp"), makePicture(1, 1, 3).bmp);
    Launch launch = w.launch();
    launch.refusals = c.refusals;
    // An empty file system over /proc, in a mount namespace of the tool's own. Only
    // /proc's own propagation is made private: in a chroot the root is no mount point,
    // so that of the whole tree cannot be changed, and an unmount or a mount at a
    // shared /proc would reach the system's /proc too.
    launch.prefix = {"unshare",
                     "--mount",
                     "--propagation",
                     "unchanged",
                     "sh",
                     "-c",
                     "mount --make-rprivate /proc && mount -t tmpfs -o ro,size=4k none /proc && exec \"$@\"",
                     "sh"};
    if (asNobody) {
      for (const char* path : {"", "/out", "/out/x.bmp"}) {
        ASSERT_EQ(::chown((w.chosen() + path).c_str(), t::nobodyUid(), t::nogroupGid()), 0) << path;
      }
      // The build folder may sit where nobody cannot reach: run a copy from here.
      launch.binary = w.root() + "/maskpair";
      t::writeBytes(launch.binary, t::readBytes(t::toolPath()));
      ASSERT_EQ(::chmod(launch.binary.c_str(), 0755), 0);
      for (const std::string& arg : t::asNobody()) launch.prefix.push_back(arg);
    }
    const Ending ending = runToEnd(launch);
    EXPECT_EQ(ending.exitStatus, 0) << w.errors();
    EXPECT_EQ(w.errors(), "");
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == replaced.bmp);
    EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == added.bmp);
    EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
  }
}

// ---------------------------------------------------------------------------
// The folder out/ removed while outputs are on their way to their names there, as a
// user cleaning the outputs mid batch does: those outputs are written again into the
// out/ made in its place, and every picture not named before the removal has its
// output at the end.

// Whether a thread of `pid` is in the system call `number` now.
bool inSystemCall(pid_t pid, long number) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const std::string& task : t::listFolder(tasks)) {
    const t::Bytes line = t::readBytes(tasks + "/" + task + "/syscall");
    if (std::strtol(std::string(line.begin(), line.end()).c_str(), nullptr, 10) == number) return true;
  }
  return false;
}

struct RemovedOutCase {
  const char* label;
  std::vector<std::string> options;
  Temporary temporary;
  long namingCall;  // the system call that gives an output its name
  const char* traced;
  // Where the folder is made, when not in the temporary folder: a tmpfs makes files in a
  // removed folder all the same, and only their naming finds it gone.
  const char* inMemoryBase = nullptr;
};

class RemovedOut : public ::testing::TestWithParam<RemovedOutCase> {};

TEST_P(RemovedOut, OutputsOnTheirWayAreWrittenAgainIntoTheNewFolder) {
  const RemovedOutCase& c = GetParam();
  MASKPAIR_REQUIRE_PROGRAM("strace");
  std::unique_ptr<t::TempDir> inMemory;
  if (c.inMemoryBase != nullptr) {
    struct statfs where {};
    MASKPAIR_REQUIRE(::statfs(c.inMemoryBase, &where) == 0 && where.f_type == TMPFS_MAGIC &&
                         ::access(c.inMemoryBase, W_OK) == 0,
                     std::string(c.inMemoryBase) + " is no tmpfs to write in");
    inMemory = std::make_unique<t::TempDir>(c.inMemoryBase);
  }
  Workspace w(inMemory ? inMemory->file("chosen") : std::string());
  std::vector<Picture> pictures;
  for (int i = 0; i < 40; ++i) {
    pictures.push_back(makePicture(20, 10, static_cast<std::uint8_t>(i)));
    t::writeBytes(w.inChosen("p" + std::to_string(i) + ".png"), pictures.back().png);
  }
  Launch launch = w.launch();
  launch.temporary = c.temporary;
  launch.options = c.options;
  // The first naming is held for a while, long enough to see it and remove out/; the
  // outputs after it wait behind it, written and not yet named. Being the first, any
  // thread seen in that call is in the held one.
  launch.prefix = {"strace",
                   "-f",
                   "-qq",
                   "-o",
                   "/dev/null",
                   "-e",
                   std::string("trace=") + c.traced,
                   "-e",
                   std::string("inject=") + c.traced + ":delay_enter=4000000:when=1"};
  if (kUnderAddressSanitizer) launch.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const pid_t strace = startTool(launch);
  pid_t tool = 0;
  bool held = false;
  for (int look = 0; look < 2000 && !held; ++look) {
    if (tool == 0) tool = t::childRunning(strace, launch.binary);
    held = tool != 0 && inSystemCall(tool, c.namingCall);
    if (!held) ::usleep(5000);
  }
  if (!held) {
    std::string states;
    const std::string tasks = "/proc/" + std::to_string(tool) + "/task";
    for (const std::string& task : t::listFolder(tasks)) {
      const t::Bytes line = t::readBytes(tasks + "/" + task + "/syscall");
      states += task + ": " + std::string(line.begin(), line.end());
    }
    FAIL() << "the naming was never seen held (tool " << tool << "): " << states << w.errors();
  }
  const std::vector<std::string> namedBefore = t::listFolder(w.inChosen("out"));
  t::removeTree(w.inChosen("out"));
  const Ending ending = waitFor(strace);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  for (int i = 0; i < 40; ++i) {
    const std::string bmp = "p" + std::to_string(i) + ".bmp";
    if (std::find(namedBefore.begin(), namedBefore.end(), bmp) != namedBefore.end()) continue;
    EXPECT_TRUE(t::readBytes(w.inChosen("out/" + bmp)) == pictures[i].bmp) << bmp;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, RemovedOut,
    ::testing::Values(
        RemovedOutCase{"OneJob", {"-j", "1"}, Temporary::Unnamed, SYS_linkat, "linkat"},
        RemovedOutCase{"FourJobs", {"-j", "4"}, Temporary::Unnamed, SYS_linkat, "linkat"},
        RemovedOutCase{"FourJobsNamedTemporary", {"-j", "4"}, Temporary::Named, SYS_renameat, "renameat"},
        RemovedOutCase{"OneJobOnATmpfs", {"-j", "1"}, Temporary::Unnamed, SYS_linkat, "linkat", "/dev/shm"},
        RemovedOutCase{
            "FourJobsOnATmpfs", {"-j", "4"}, Temporary::Unnamed, SYS_linkat, "linkat", "/dev/shm"}),
    t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
