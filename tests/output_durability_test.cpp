// How an output reaches its name: the built tool on real folders, killed while it
// writes, or with its file system cut off as by a crash. Whatever happens, out/
// holds the older whole file or the newer whole file under the output's name, and
// nothing else.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;

// Ends the test when it cannot run here: a failure in CI, which runs as root with the
// programs installed, a skip elsewhere.
#define REQUIRE_OR_SKIP(condition, reason)      \
  do {                                          \
    if (!(condition)) {                         \
      if (t::runningInCi()) FAIL() << (reason); \
      GTEST_SKIP() << (reason);                 \
    }                                           \
  } while (false)

// ---------------------------------------------------------------------------
// Pictures

struct Picture {
  Bytes png;
  Bytes bmp;  // what the tool must write for it
};

// A picture of `width` x `height` whose pixels depend on `seed`, so that two seeds
// give different outputs of the same size.
Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
  std::vector<t::Bgra> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7 + seed);
    pixels[i] = {value, static_cast<std::uint8_t>(value ^ seed), seed, static_cast<std::uint8_t>(i % 5 * 60)};
  }
  return {t::encodePng(t::rgbaPicture(width, height, pixels)), t::expectedMaskPairBmp(width, height, pixels)};
}

// Large enough that writing its 48 MiB bitmap takes long enough to be caught in the act.
const Picture& largePicture() {
  static const Picture picture = makePicture(4096, 2048, 3);
  return picture;
}

// ---------------------------------------------------------------------------
// Starting the tool

// Makes the kernel refuse unnamed files (O_TMPFILE) to this process and what it
// runs, with the answer a file system without them gives.
bool refuseUnnamedFiles() {
  constexpr std::uint32_t kFlagsLowWord = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLowWord),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// How the output is written: a file without a name, or, where the file system has
// none, a named temporary file.
enum class Temporary { Unnamed, Named };

struct Launch {
  std::string chosen;                        // the folder the tool is given
  std::string errorFile;                     // where its standard error goes
  Temporary temporary = Temporary::Unnamed;  // Named: the kernel refuses O_TMPFILE to it
  mode_t umask = 022;
  std::vector<int> ignoredSignals;  // started with these ignored, as nohup does
  std::vector<std::string> prefix;  // a command the tool runs under
  std::string binary = t::toolPath();
};

// Starts the tool on `launch.chosen` (given on standard input) and returns its pid.
pid_t startTool(const Launch& launch) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return -1;
  const std::string line = launch.chosen + "\n";
  // A path and a line feed fit the pipe's buffer, so this never blocks.
  if (::write(input[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  ::close(input[1]);
  std::vector<std::string> args = launch.prefix;
  args.push_back(launch.binary);
  const pid_t child = t::startChild(args, [&] {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    t::redirectStandardStreams(input[0], null, err);
    ::umask(launch.umask);
    // The signals that dump a core would fill the test's folder with 100 MiB of it.
    t::dumpNoCore();
    // As from a terminal, whatever the test runner was started with.
    t::resetSignalsAsAShellDoes();
    for (int signalNumber : launch.ignoredSignals) ::signal(signalNumber, SIG_IGN);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    return launch.temporary != Temporary::Named || refuseUnnamedFiles();
  });
  ::close(input[0]);
  return child;
}

struct Ending {
  int exitStatus = -1;  // or -1 when a signal ended it
  int signal = 0;
};

Ending waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Ending ending;
  if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

Ending runToEnd(const Launch& launch) {
  const pid_t pid = startTool(launch);
  return pid > 0 ? waitFor(pid) : Ending{};
}

// What the open descriptors of `pid` lead to that starts with `prefix`; empty when none.
std::string openFileUnder(pid_t pid, const std::string& prefix) {
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = ::opendir(fdFolder.c_str());
  if (folder == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(folder)) {
    char target[PATH_MAX];
    const std::string link = fdFolder + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(length));
    if (path.rfind(prefix, 0) == 0) {
      found = path;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// ---------------------------------------------------------------------------
// A folder to convert

class Workspace {
 public:
  // The kernel names open files by their real path, so no link may be part of it.
  explicit Workspace(std::string chosen = {})
      : root_(t::resolvedPath(temp_.path())),
        chosen_(chosen.empty() ? root_ + "/chosen" : std::move(chosen)) {
    ::mkdir(chosen_.c_str(), 0755);
  }
  const std::string& root() const { return root_; }
  const std::string& chosen() const { return chosen_; }
  std::string inChosen(const std::string& name) const { return chosen_ + "/" + name; }
  std::string errorFile() const { return root_ + "/stderr.txt"; }
  std::string errors() const {
    const Bytes bytes = t::readBytes(errorFile());
    return std::string(bytes.begin(), bytes.end());
  }
  Launch launch() const {
    Launch launch;
    launch.chosen = chosen_;
    launch.errorFile = errorFile();
    return launch;
  }

 private:
  t::TempDir temp_;
  std::string root_;
  std::string chosen_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// ---------------------------------------------------------------------------
// Killed while writing: no name in out/ but the older output's.

enum class OlderOutput { Present, Absent };

struct KillCase {
  const char* label;
  int signal;
  Temporary temporary;
  OlderOutput olderOutput;
};

const KillCase kKillCases[] = {
    {"TermOverOlderOutput", SIGTERM, Temporary::Unnamed, OlderOutput::Present},
    {"KillOverOlderOutput", SIGKILL, Temporary::Unnamed, OlderOutput::Present},
    {"KillWithoutOlderOutput", SIGKILL, Temporary::Unnamed, OlderOutput::Absent},
    {"IntWithoutOlderOutput", SIGINT, Temporary::Unnamed, OlderOutput::Absent},
    {"NamedTemporaryTermOverOlderOutput", SIGTERM, Temporary::Named, OlderOutput::Present},
    {"NamedTemporaryIntOverOlderOutput", SIGINT, Temporary::Named, OlderOutput::Present},
    {"NamedTemporaryHupWithoutOlderOutput", SIGHUP, Temporary::Named, OlderOutput::Absent},
};

class KilledWhileWriting : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledWhileWriting, LeavesOnlyTheOlderOutput) {
  const KillCase& c = GetParam();
  const Bytes older = makePicture(2, 2, 9).bmp;
  // The tool may be done with the picture before it is seen writing it; another try
  // then gives another chance, and only a tool that never opens its output fails.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    const bool withOlder = c.olderOutput == OlderOutput::Present;
    if (withOlder) t::writeBytes(w.inChosen("out/x.bmp"), older);
    Launch launch = w.launch();
    launch.temporary = c.temporary;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);

    std::string open;
    while ((open = openFileUnder(pid, w.inChosen("out/"))).empty()) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) break;  // finished, or gone
    }
    if (open.empty()) continue;
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const Ending ending = waitFor(pid);

    // An unnamed file shows as "#inode (deleted)"; the named one by its name.
    if (c.temporary == Temporary::Unnamed) {
      EXPECT_NE(open.find(" (deleted)"), std::string::npos) << open;
    } else {
      EXPECT_EQ(open.rfind(w.inChosen("out/.maskpair-"), 0), 0u) << open;
    }
    EXPECT_EQ(ending.signal, c.signal) << "status " << ending.exitStatus << "\n" << w.errors();
    EXPECT_EQ(t::listFolder(w.inChosen("out")),
              withOlder ? std::vector<std::string>{"x.bmp"} : std::vector<std::string>{});
    if (withOlder) {
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == older);
    }
    return;
  }
  FAIL() << "the tool was never seen with its output open";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledWhileWriting, ::testing::ValuesIn(kKillCases), t::NamedAfterCase());

// Every other signal whose default action ends the process removes the named
// temporary first too, and still ends the tool as that signal does: those that
// nothing sends by hand but a limit (XCPU), a timer or another program does, and
// the faults, for which the default dumps a core. The tool ignores PIPE and XFSZ.
std::vector<KillCase> otherEndingSignals() {
  static std::deque<std::string> labels;  // where each case's label lives
  struct Named {
    const char* name;
    int signal;
  };
  const std::vector<Named> signals = {
      {"Quit", SIGQUIT},
      {"Ill", SIGILL},
      {"Trap", SIGTRAP},
      {"Abrt", SIGABRT},
      {"Bus", SIGBUS},
      {"Fpe", SIGFPE},
      {"Usr1", SIGUSR1},
      {"Segv", SIGSEGV},
      {"Usr2", SIGUSR2},
      {"Alrm", SIGALRM},
      {"Stkflt", SIGSTKFLT},
      {"Xcpu", SIGXCPU},
      {"Vtalrm", SIGVTALRM},
      {"Prof", SIGPROF},
      {"Io", SIGIO},
      {"Pwr", SIGPWR},
      {"Sys", SIGSYS},
      {"Rtmin", SIGRTMIN},
      {"RtminPlus5", SIGRTMIN + 5},
      {"Rtmax", SIGRTMAX},
  };
  std::vector<KillCase> cases;
  for (const Named& named : signals) {
    labels.push_back(std::string("NamedTemporary") + named.name + "OverOlderOutput");
    cases.push_back({labels.back().c_str(), named.signal, Temporary::Named, OlderOutput::Present});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(OtherSignals, KilledWhileWriting, ::testing::ValuesIn(otherEndingSignals()),
                         t::NamedAfterCase());

// A signal the tool was started with ignored does not end it: the output is finished.
TEST(IgnoredSignal, LeavesTheWriteToFinish) {
  const std::pair<Temporary, int> cases[] = {{Temporary::Unnamed, SIGHUP},
                                             {Temporary::Named, SIGHUP},
                                             {Temporary::Named, SIGQUIT},
                                             {Temporary::Named, SIGUSR1},
                                             {Temporary::Named, SIGRTMIN}};
  for (const auto& [temporary, signal] : cases) {
    SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed temporary, " : "named temporary, ") +
                 "signal " + std::to_string(signal));
    for (int attempt = 0; attempt < 5; ++attempt) {
      Workspace w;
      t::writeBytes(w.inChosen("x.png"), largePicture().png);
      Launch launch = w.launch();
      launch.temporary = temporary;
      launch.ignoredSignals = {signal};
      const pid_t pid = startTool(launch);
      ASSERT_GT(pid, 0);
      bool seen = false;
      while (!(seen = !openFileUnder(pid, w.inChosen("out/")).empty())) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) break;
      }
      if (!seen) continue;
      ::kill(pid, signal);
      const Ending ending = waitFor(pid);
      EXPECT_EQ(ending.signal, 0);
      EXPECT_EQ(ending.exitStatus, 0) << w.errors();
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The output's permissions: what a newly created file gets, either way of writing.

TEST(OutputMode, IsReadWriteForAllLessTheUmask) {
  const Picture picture = makePicture(3, 2, 1);
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {002, 0664}, {027, 0640}, {0, 0666}};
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
  std::string open;
  struct stat status {};
  while ((open = openFileUnder(pid, folder)).empty() || ::stat(open.c_str(), &status) != 0 ||
         status.st_size == 0) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return {};
  }
  return open;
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
  REQUIRE_OR_SKIP(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    Launch writer = w.launch();
    writer.temporary = Temporary::Named;
    const pid_t pid = startTool(writer);
    ASSERT_GT(pid, 0);
    if (fileWithBytesOpenUnder(pid, w.inChosen("out/")).empty()) continue;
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
    const Ending otherEnding = runToEnd(other);
    const bool writerStillWriting = ::waitpid(pid, nullptr, WNOHANG) == 0;
    const Ending writerEnding = waitFor(pid);
    if (!writerStillWriting) continue;
    EXPECT_EQ(otherEnding.exitStatus, 0);
    EXPECT_EQ(writerEnding.exitStatus, 0);
    EXPECT_EQ(w.errors(), "");
    EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    return;
  }
  FAIL() << "the writing run was never still writing when the other one had ended";
}

TEST(StaleTemporary, OnlyThoseOfEndedRunsAreCleared) {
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
      {"an ended run's without a byte yet", temporary(ended, "1"), false},
      {"a live run's", temporary(alive, "0"), false},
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

// ---------------------------------------------------------------------------
// An older output whose mode lets nobody write it is refused and kept, even for root,
// which passes every access check; one that somebody may write is replaced.

TEST(ReadOnlyOlderOutput, IsKeptEvenForRoot) {
  REQUIRE_OR_SKIP(::geteuid() == 0, "needs root, for whom permission bits do not count");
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
// Either way it is written, for root and for an ordinary user.

TEST(WithoutProc, OutputsAreStillWritten) {
  REQUIRE_OR_SKIP(::geteuid() == 0, "needs root to hide /proc in a mount namespace of its own");
  // The sanitizer's runtime reads its options and the threads from /proc.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime cannot run without /proc";
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  MASKPAIR_REQUIRE_PROGRAM("setpriv");
  const Picture replaced = makePicture(5, 4, 1);
  const Picture added = makePicture(4, 5, 2);
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "as nobody" : "as root");
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), replaced.png);
    t::writeBytes(w.inChosen("y.png"), added.png);
    ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
    t::writeBytes(w.inChosen("out/x.bmp"), makePicture(1, 1, 3).bmp);
    Launch launch = w.launch();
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
// A crash: the file system cut off with its journal written and the file data not,
// on a real file system in a loop-mounted image.

// The file system's "going down" request, which ext4 and XFS share; with this flag
// the journal is written first, as a crash after a commit leaves it.
constexpr unsigned long kShutdownIoctl = 0x8004587D;
constexpr std::uint32_t kShutdownAfterLogFlush = 1;

t::ToolResult runCommand(const std::vector<std::string>& argv) {
  t::ToolRun run;
  run.environment = {
      {"PATH", std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin"}};
  run.timeoutSeconds = 120;
  return t::runProgram(argv, run);
}

// An image file with a fresh file system, mounted through a loop device while this
// lives; unmounted (and so the loop device freed) whatever the test did.
class LoopMount {
 public:
  LoopMount(std::string image, std::string at) : image_(std::move(image)), at_(std::move(at)) {}
  ~LoopMount() { unmount(); }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  // Empty on success, else what went wrong.
  std::string make(const std::vector<std::string>& mkfs, std::uint64_t bytes) const {
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return "cannot make " + image_;
    ::close(fd);
    std::vector<std::string> argv = mkfs;
    argv.push_back(image_);
    const t::ToolResult made = runCommand(argv);
    return made.exitStatus == 0 ? "" : mkfs[0] + " failed: " + made.err;
  }
  std::string mount() {
    const t::ToolResult mounted = runCommand({"mount", "-o", "loop", image_, at_});
    mounted_ = mounted.exitStatus == 0;
    return mounted_ ? "" : "mount -o loop failed: " + mounted.err;
  }
  bool unmount() {
    if (!mounted_) return true;
    // mount -o loop frees the loop device with the last unmount.
    mounted_ = ::umount2(at_.c_str(), 0) != 0 && ::umount2(at_.c_str(), MNT_DETACH) != 0;
    return !mounted_;
  }

 private:
  std::string image_;
  std::string at_;
  bool mounted_ = false;
};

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

class CrashAfterRerun : public ::testing::TestWithParam<FileSystemCase> {};

bool syncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

TEST_P(CrashAfterRerun, LeavesTheOlderOrTheNewerWholeFile) {
  const FileSystemCase& c = GetParam();
  REQUIRE_OR_SKIP(::geteuid() == 0, "needs root to mount a file system image");
  MASKPAIR_REQUIRE_PROGRAM(c.mkfs[0]);
  MASKPAIR_REQUIRE_PROGRAM("mount");
  t::TempDir temp;
  const std::string at = temp.file("mnt");
  ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
  LoopMount disk(temp.file("disk.img"), at);
  std::string problem = disk.make(c.mkfs, c.imageBytes);
  REQUIRE_OR_SKIP(problem.empty(), problem);
  problem = disk.mount();
  REQUIRE_OR_SKIP(problem.empty(), problem);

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

  {
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::uint32_t flags = kShutdownAfterLogFlush;
    const int shut = ::ioctl(fd, kShutdownIoctl, &flags);
    ::close(fd);
    REQUIRE_OR_SKIP(shut == 0, "the file system refuses to be shut down");
  }
  ASSERT_TRUE(disk.unmount());
  problem = disk.mount();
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

}  // namespace
}  // namespace maskpair
