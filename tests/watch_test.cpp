// -w on real folders, with the real binary and the kernel's own notices: pictures
// converted as they are saved (whole files only, in pieces, atomically, held open,
// in a burst, past the kernel's queue), folders made, renamed, removed under the
// watch, the watched path gone, no watches to be had, and the interrupts that end it.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/iconv_text.h"
#include "tests/support/message_texts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;
namespace ja = maskpair::testing::japanese;

// Waiting for what a watch does after a save: generous, since a loaded machine may be
// slow, and the verdict never rests on how fast it came.
constexpr int kPatienceMs = 60000;

const std::vector<t::Bgra> kOther = {{1, 2, 3, 255}, {4, 5, 6, 64}};

t::Bytes otherPng() {
  return t::encodePng(t::rgbaPicture(2, 1, kOther));
}
t::Bytes otherBmp() {
  return t::expectedMaskPairBmp(2, 1, kOther);
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// How many watches the inotify instances of `pid` hold: each folder watched has one.
int watchesOf(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  int watches = 0;
  DIR* folder = ::opendir(fds.c_str());
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) {
    char target[64] = {};
    const std::string link = fds + "/" + entry->d_name;
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    if (std::string(target) != "anon_inode:inotify") continue;
    const std::string info = "/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name;
    const t::Bytes bytes = t::readBytes(info);
    const std::string text(bytes.begin(), bytes.end());
    for (std::size_t at = text.find("inotify wd:"); at != std::string::npos;
         at = text.find("inotify wd:", at + 1))
      ++watches;
  }
  ::closedir(folder);
  return watches;
}

// The tool watching, started in `folder` with `arguments`; standard output and error
// go to files beside the work, not in it.
class WatchingTool {
 public:
  WatchingTool(const std::string& folder, const std::vector<std::string>& arguments,
               const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(t::toolPath());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string out = outFile(), err = errFile();
    pid_ = t::startChild(argv, [&] {
      const int in = ::open("/dev/null", O_RDONLY);
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || outFd < 0 || errFd < 0 || ::chdir(folder.c_str()) != 0) return false;
      t::redirectStandardStreams(in, outFd, errFd);
      t::resetSignalsAsAShellDoes();
      t::dumpNoCore();
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      return true;
    });
  }
  ~WatchingTool() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WatchingTool(const WatchingTool&) = delete;
  WatchingTool& operator=(const WatchingTool&) = delete;

  pid_t pid() const { return pid_; }
  // Until the tool has a watch on `folders` folders (the run before it done).
  bool watching(int folders) const {
    return t::pollUntil([&] { return watchesOf(pid_) == folders; }, kPatienceMs);
  }
  // Sends `signal` and waits for the end: the exit status, or -1 when a signal ended it.
  int stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    return waitForEnd();
  }
  int waitForEnd() {
    int status = 0;
    const bool ended = t::pollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, kPatienceMs);
    if (!ended) return -2;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool ended() {
    int status = 0;
    if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return ended_;
  }
  int status() const { return status_; }
  std::string out() const { return text(outFile()); }
  std::string err() const { return text(errFile()); }

 private:
  static std::string text(const std::string& path) {
    const t::Bytes bytes = t::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string outFile() const { return logs_.file("out.txt"); }
  std::string errFile() const { return logs_.file("err.txt"); }

  t::TempDir logs_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

bool hasBytes(const std::string& path, const t::Bytes& bytes) {
  return t::readBytes(path) == bytes;
}

bool becomes(const std::string& path, const t::Bytes& bytes) {
  return t::pollUntil([&] { return hasBytes(path, bytes); }, kPatienceMs);
}

// Writes `bytes` to `path` through a temporary beside it and a rename, as editors save.
void saveAtomically(const std::string& path, const t::Bytes& bytes) {
  const std::string temporary = path + ".tmp~";
  t::writeBytes(temporary, bytes);
  ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
}

// "<path>: <text>" on a line of its own.
std::string saidOf(const std::string& path, std::string_view text) {
  return t::causeLine(path, text) + "\n";
}

std::string countLine(int upToDate, int pictures) {
  return t::utf8FromSjis(messages::kUpToDateBefore) + std::to_string(upToDate) + "/" +
         std::to_string(pictures) + t::utf8FromSjis(messages::kUpToDateAfter);
}

// A folder "d" to watch.
class Watch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(file("d").c_str(), 0755), 0); }
  std::string file(const std::string& name) const { return work_.file(name); }
  // The outputs of "d/out" other than the state: only bitmaps, never a temporary.
  std::vector<std::string> outputs(const std::string& folder = "d") const {
    std::vector<std::string> names;
    for (const std::string& name : t::listFolder(file(folder + "/out"))) {
      if (name != ".maskpair-state") names.push_back(name);
    }
    return names;
  }
  t::TempDir work_;
};

struct PiecesCase {
  const char* label;
  bool anotherUser;  // the tool runs as another user than the picture's writer, who may take no lease on it
};

class WrittenInPieces : public Watch, public ::testing::WithParamInterface<PiecesCase> {};

// Written in three pieces with pauses between them, through one open: nothing until
// it is closed, then one conversion, of the whole picture, and nothing said. The
// writes alone are no reason to convert, even where the tool cannot tell that the
// file is still open.
TEST_P(WrittenInPieces, IsConvertedOnceClosed) {
  const PiecesCase& c = GetParam();
  std::vector<std::string> prefix;
  if (c.anotherUser) {
    MASKPAIR_REQUIRE(::geteuid() == 0, "only root can start the tool as another user");
    MASKPAIR_REQUIRE_PROGRAM("setpriv");
    ASSERT_EQ(::chmod(work_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file("d").c_str(), 0777), 0);
    prefix = t::asNobody();
  }
  WatchingTool tool(work_.path(), {"-w", "d"}, prefix);
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  const t::Bytes png = t::smallPicturePng();
  const int fd = ::open(file("d/a.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::size_t third = png.size() / 3;
  for (std::size_t piece = 0; piece < 3; ++piece) {
    const std::size_t begin = piece * third, end = piece == 2 ? png.size() : begin + third;
    ASSERT_EQ(::write(fd, png.data() + begin, end - begin), static_cast<ssize_t>(end - begin));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(t::fileExists(file("d/out/a.bmp"))) << "taken before it was closed, after piece " << piece;
  }
  ASSERT_EQ(::close(fd), 0);
  EXPECT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp()));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.err(), "");
  EXPECT_EQ(tool.out(), ja::announcement("d") + countLine(0, 0) + std::string(ja::kFinished));
}

INSTANTIATE_TEST_SUITE_P(Watch, WrittenInPieces,
                         ::testing::Values(PiecesCase{"ByTheToolsUser", false},
                                           PiecesCase{"ByAnotherUser", true}),
                         t::NamedAfterCase());

// An atomic save is a rename into the folder; the same bytes saved again leave the
// output untouched, as -u does.
TEST_F(Watch, AnAtomicSaveIsConvertedAndTheSameBytesAgainAreNot) {
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  saveAtomically(file("d/a.png"), t::smallPicturePng());
  ASSERT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp())) << tool.err();
  const ino_t first = inodeOf(file("d/out/a.bmp"));
  saveAtomically(file("d/a.png"), t::smallPicturePng());
  // A later save of another picture: once it is converted, a.png's has been dealt with.
  saveAtomically(file("d/b.png"), otherPng());
  ASSERT_TRUE(becomes(file("d/out/b.bmp"), otherBmp())) << tool.err();
  EXPECT_EQ(inodeOf(file("d/out/a.bmp")), first) << "the same bytes were converted again";
  saveAtomically(file("d/a.png"), otherPng());
  EXPECT_TRUE(becomes(file("d/out/a.bmp"), otherBmp()));
  EXPECT_EQ(tool.stop(SIGINT), 0);
  EXPECT_EQ(tool.err(), "");
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

struct HeldOpenCase {
  const char* label;
  bool beforeTheWatch;  // opened before the tool started: its first run finds it
};

class HeldOpen : public Watch, public ::testing::WithParamInterface<HeldOpenCase> {};

// A picture written whole but still open for writing by its writer is no picture to
// take yet, whether the run before the watch or the watch finds it.
TEST_P(HeldOpen, IsTakenOnlyOnceClosed) {
  const HeldOpenCase& c = GetParam();
  const t::Bytes png = t::smallPicturePng();
  int fd = -1;
  const auto openAndWrite = [&] {
    // Not handed on to the tool, which would then hold it open for writing itself.
    fd = ::open(file("d/a.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  };
  if (c.beforeTheWatch) openAndWrite();
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  if (!c.beforeTheWatch) openAndWrite();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(t::fileExists(file("d/out/a.bmp"))) << "taken while still open for writing";
  ASSERT_EQ(::close(fd), 0);
  EXPECT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp()));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.err(), "");
  EXPECT_EQ(tool.out(), ja::announcement("d") + countLine(0, 0) + std::string(ja::kFinished));
}

INSTANTIATE_TEST_SUITE_P(Watch, HeldOpen,
                         ::testing::Values(HeldOpenCase{"OpenBeforeTheWatch", true},
                                           HeldOpenCase{"OpenedWhileWatched", false}),
                         t::NamedAfterCase());

void writePictures(const std::string& folder, int count, const t::Bytes& png) {
  for (int i = 0; i < count; ++i) t::writeBytes(folder + "/p" + std::to_string(i) + ".png", png);
}

bool allConverted(const std::string& folder, int count, const t::Bytes& bmp) {
  for (int i = 0; i < count; ++i) {
    if (!hasBytes(folder + "/out/p" + std::to_string(i) + ".bmp", bmp)) return false;
  }
  return true;
}

// 3,000 pictures saved at once are all converted, each whole.
TEST_F(Watch, ABurstOfThreeThousandSavesIsConverted) {
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  writePictures(file("d"), 3000, t::smallPicturePng());
  EXPECT_TRUE(t::pollUntil([&] { return outputs().size() == 3000; }, kPatienceMs)) << outputs().size();
  EXPECT_TRUE(allConverted(file("d"), 3000, t::smallPictureBmp()));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.err(), "");
}

// More changes than the kernel's queue holds come while the tool is stopped: it hears
// of the overflow, says so once, and looks at the folder again, so nothing is missed.
TEST_F(Watch, AQueueThatOverflowsIsMadeUpForByLookingAgain) {
  const t::Bytes limit = t::readBytes("/proc/sys/fs/inotify/max_queued_events");
  const int queued = std::atoi(std::string(limit.begin(), limit.end()).c_str());
  MASKPAIR_REQUIRE(queued > 0 && queued <= 65536,
                   "the kernel's queue of inotify events is not readable or too long");
  // Each picture written is at least a creation, a write and a close.
  const int pictures = queued / 3 + 1000;
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  ASSERT_EQ(::kill(tool.pid(), SIGSTOP), 0);
  writePictures(file("d"), pictures, t::smallPicturePng());
  ASSERT_EQ(::kill(tool.pid(), SIGCONT), 0);
  EXPECT_TRUE(t::pollUntil([&] { return static_cast<int>(outputs().size()) == pictures; }, kPatienceMs))
      << outputs().size();
  EXPECT_TRUE(allConverted(file("d"), pictures, t::smallPictureBmp()));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.err(), std::string(ja::kWatchOverflow));
}

// A failure is told once nothing more has come for its file; the next save converts it.
TEST_F(Watch, APictureThatFailsIsToldAndConvertedWhenSavedAgain) {
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  const t::Bytes png = t::smallPicturePng();
  t::writeBytes(file("d/a.png"), t::Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
  const std::string damaged = saidOf("d/a.png", messages::cause::kDamaged);
  ASSERT_TRUE(t::pollUntil([&] { return tool.err().find(damaged) != std::string::npos; }, kPatienceMs))
      << tool.err();
  EXPECT_FALSE(t::fileExists(file("d/out/a.bmp")));
  saveAtomically(file("d/a.png"), png);
  EXPECT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp()));
  // Something failed while it watched.
  EXPECT_EQ(tool.stop(SIGTERM), 1);
}

// With --prune, a source removed takes its output with it.
TEST_F(Watch, WithPruneARemovedSourceTakesItsOutput) {
  t::writeBytes(file("d/a.png"), t::smallPicturePng());
  WatchingTool tool(work_.path(), {"-w", "--prune", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  ASSERT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp()));
  ASSERT_EQ(::unlink(file("d/a.png").c_str()), 0);
  EXPECT_TRUE(t::pollUntil([&] { return !t::fileExists(file("d/out/a.bmp")); }, kPatienceMs));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.out(), ja::announcement("d") + countLine(0, 1) +
                            "d/out/a.bmp: " + std::string(ja::kOutputPruned) + std::string(ja::kFinished));
}

// A file given by itself is the only one of its folder the watch converts.
TEST_F(Watch, AFileGivenAloneIsTheOnlyOneOfItsFolderConverted) {
  t::writeBytes(file("d/a.png"), t::smallPicturePng());
  WatchingTool tool(work_.path(), {"-w", "d/a.png"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  ASSERT_TRUE(becomes(file("d/out/a.bmp"), t::smallPictureBmp()));
  saveAtomically(file("d/b.png"), otherPng());
  saveAtomically(file("d/a.png"), otherPng());
  ASSERT_TRUE(becomes(file("d/out/a.bmp"), otherBmp()));
  EXPECT_FALSE(t::fileExists(file("d/out/b.bmp")));
  EXPECT_EQ(tool.stop(SIGTERM), 0);
}

// Over a tree: a folder made later is watched, nested ones too; one renamed within the
// tree goes on under its new name; one removed is dropped with one line; the path
// given going away ends the watch, with status 1.
TEST_F(Watch, TheTreeChangesUnderIt) {
  ASSERT_EQ(::mkdir(file("d/a").c_str(), 0755), 0);
  WatchingTool tool(work_.path(), {"-w", "-r", "d"});
  ASSERT_TRUE(tool.watching(2)) << tool.err();
  ASSERT_EQ(::mkdir(file("d/n1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(file("d/n1/n2").c_str(), 0755), 0);
  t::writeBytes(file("d/n1/n2/x.png"), t::smallPicturePng());
  EXPECT_TRUE(becomes(file("d/n1/n2/out/x.bmp"), t::smallPictureBmp())) << tool.err();
  ASSERT_EQ(::rename(file("d/a").c_str(), file("d/b").c_str()), 0);
  t::writeBytes(file("d/b/y.png"), t::smallPicturePng());
  EXPECT_TRUE(becomes(file("d/b/out/y.bmp"), t::smallPictureBmp())) << tool.err();
  // Moved out of the tree: dropped, and what is saved there afterwards is not converted.
  ASSERT_EQ(::rename(file("d/b").c_str(), file("away").c_str()), 0);
  const std::string dropped = saidOf("d/b", messages::kWatchFolderGone);
  ASSERT_TRUE(t::pollUntil([&] { return tool.err().find(dropped) != std::string::npos; }, kPatienceMs))
      << tool.err();
  t::writeBytes(file("away/z.png"), t::smallPicturePng());
  t::writeBytes(file("d/marker.png"), t::smallPicturePng());
  ASSERT_TRUE(becomes(file("d/out/marker.bmp"), t::smallPictureBmp()));
  EXPECT_FALSE(t::fileExists(file("away/out/z.bmp")));
  // Removed, pictures, outputs and all.
  ASSERT_EQ(std::system(("rm -r '" + file("d/n1/n2") + "'").c_str()), 0);
  const std::string removed = saidOf("d/n1/n2", messages::kWatchFolderGone);
  ASSERT_TRUE(t::pollUntil([&] { return tool.err().find(removed) != std::string::npos; }, kPatienceMs))
      << tool.err();
  EXPECT_FALSE(tool.ended()) << "a folder below the path is no reason to stop";
  ASSERT_EQ(std::system(("rm -r '" + file("d") + "'").c_str()), 0);
  ASSERT_TRUE(t::pollUntil([&] { return tool.ended(); }, kPatienceMs)) << tool.err();
  EXPECT_EQ(tool.status(), 1);
  EXPECT_EQ(tool.err(), dropped + removed + saidOf("d", messages::kWatchFolderGone));
  EXPECT_EQ(tool.out(),
            ja::announcement("d") + ja::announcement("d/a") + countLine(0, 0) + std::string(ja::kFinished));
}

// With no inotify watch to be had beyond the first, the folders that got none are
// looked at every few seconds, said once; nothing saved there is missed.
TEST_F(Watch, FoldersWithoutAWatchAreLookedAtAgainAndAgain) {
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  // The kernel makes no user namespace for a process in a chroot, nor where a sandbox forbids it.
  MASKPAIR_REQUIRE(
      t::runProgram({"unshare", "--user", "--map-root-user", "true"}, t::ToolRun{}).exitStatus == 0,
      "no user namespace can be made here");
  ASSERT_EQ(::mkdir(file("d/a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(file("d/b").c_str(), 0755), 0);
  const std::string script = "echo 1 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\"";
  WatchingTool tool(work_.path(), {"-w", "-r", "d"},
                    {"unshare", "--user", "--map-root-user", "sh", "-c", script});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  t::writeBytes(file("d/b/x.png"), t::smallPicturePng());
  t::writeBytes(file("d/y.png"), otherPng());
  EXPECT_TRUE(becomes(file("d/b/out/x.bmp"), t::smallPictureBmp())) << tool.err();
  EXPECT_TRUE(becomes(file("d/out/y.bmp"), otherBmp())) << tool.err();
  EXPECT_EQ(tool.stop(SIGTERM), 0);
  EXPECT_EQ(tool.err(), saidOf("d/a", messages::kWatchNotNotified));
}

struct InterruptCase {
  const char* label;
  int signal;
  bool twice;  // a second one follows at once: the tool may end by it
};

class Interrupted : public Watch, public ::testing::WithParamInterface<InterruptCase> {};

// An interrupt in the middle of a burst ends the watch with every output whole and no
// temporary left; the first one lets the tool end by itself, with its status.
TEST_P(Interrupted, InTheMiddleOfABurstLeavesEveryOutputWhole) {
  const InterruptCase& c = GetParam();
  WatchingTool tool(work_.path(), {"-w", "d"});
  ASSERT_TRUE(tool.watching(1)) << tool.err();
  writePictures(file("d"), 2000, t::smallPicturePng());
  ASSERT_TRUE(t::pollUntil([&] { return !outputs().empty(); }, kPatienceMs));
  ::kill(tool.pid(), c.signal);
  if (c.twice) ::kill(tool.pid(), c.signal);
  const int status = tool.waitForEnd();
  const std::size_t converted = outputs().size();
  if (c.twice) {
    EXPECT_TRUE(status == 0 || status == -1) << status;
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tool.err(), "");
  }
  // Only finished outputs, each whole: no temporary is left.
  for (const std::string& name : outputs()) {
    EXPECT_EQ(name.rfind('p', 0), 0U) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp") << name;
    EXPECT_TRUE(hasBytes(file("d/out/" + name), t::smallPictureBmp())) << name << " is not whole";
  }
  std::printf("interrupted with %zu of 2000 converted, status %d\n", converted, status);
}

INSTANTIATE_TEST_SUITE_P(Watch, Interrupted,
                         ::testing::Values(InterruptCase{"Interrupt", SIGINT, false},
                                           InterruptCase{"Terminate", SIGTERM, false},
                                           InterruptCase{"HangUp", SIGHUP, false},
                                           InterruptCase{"InterruptTwice", SIGINT, true}),
                         t::NamedAfterCase());

// On a terminal, a status line says that the tool is watching and, after a batch,
// when it was and how many it converted; erased before anything else is written and
// at the end. (Every other case here has its output in files: nothing of it there.)
TEST_F(Watch, ATerminalShowsWhenTheLastBatchWasConverted) {
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = work_.path();
  run.arguments = {"-w", "d"};
  ASSERT_TRUE(session.start(run));
  const std::string watching = t::utf8FromSjis(messages::kWatching);
  ASSERT_TRUE(session.waitForScreen(watching)) << session.screen();
  saveAtomically(file("d/a.png"), t::smallPicturePng());
  saveAtomically(file("d/b.png"), otherPng());
  ASSERT_TRUE(becomes(file("d/out/b.bmp"), otherBmp()));
  const std::string converted = t::utf8FromSjis(messages::kWatchConvertedAfter) + watching;
  EXPECT_TRUE(session.waitForScreen(converted)) << session.screen();
  session.sendSignal(SIGINT);
  ASSERT_TRUE(session.waitForExit(kPatienceMs));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), ja::announcement("d") + countLine(0, 0) + std::string(ja::kFinished));
}

// As the first process of a PID namespace (a container's), SIGTERM ends the watch too.
TEST_F(Watch, AsFirstProcessATerminateEndsIt) {
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  WatchingTool tool(work_.path(), {"-w", "d"}, {"unshare", "--pid", "--fork", "--kill-child"});
  pid_t inner = 0;
  ASSERT_TRUE(t::pollUntil(
      [&] {
        const t::Bytes children = t::readBytes("/proc/" + std::to_string(tool.pid()) + "/task/" +
                                               std::to_string(tool.pid()) + "/children");
        inner = std::atoi(std::string(children.begin(), children.end()).c_str());
        return inner > 0 && watchesOf(inner) == 1;
      },
      kPatienceMs));
  ASSERT_EQ(::kill(inner, SIGTERM), 0);
  EXPECT_EQ(tool.waitForEnd(), 0);
  EXPECT_EQ(tool.out(), ja::announcement("d") + countLine(0, 0) + std::string(ja::kFinished));
}

}  // namespace
}  // namespace maskpair
