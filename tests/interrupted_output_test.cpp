// How an output reaches its name when the run ends while it writes: the built tool on
// real folders, killed or interrupted by any signal that ends a process, alone or in
// the middle of a batch, as a container's first process too. Whatever happens, out/
// holds the older whole file or the newer whole file under each output's name, and
// nothing else.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "platform/linux/interrupt_cleanup.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/iconv_text.h"
#include "tests/support/output_pictures.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;
using t::Ending;
using t::expectOlderOrNewerOutputs;
using t::largePicture;
using t::Launch;
using t::makePicture;
using t::OlderOutput;
using t::openFileOnceWriting;
using t::openFilesUnder;
using t::openFileUnder;
using t::outputInodes;
using t::outputsWrittenSince;
using t::Picture;
using t::RerunBatch;
using t::runToEnd;
using t::startTool;
using t::Temporary;
using t::waitFor;
using t::Workspace;
using t::writeRerunBatch;

// ---------------------------------------------------------------------------
// Killed while writing: no name in out/ but the older output's.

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

    const std::string open = openFileOnceWriting(pid, w.inChosen("out/"));
    if (open.empty()) continue;  // finished, or gone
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

TEST(OutputsOnTheirWay, OutcomesAreToldInTheFolderOrder) {
  Workspace w;
  const Picture good = makePicture(64, 32, 5);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".png";
    if (i % 4 == 1) {
      t::writeText(w.inChosen(name), "no PNG");
    } else if (i % 4 == 3) {
      ASSERT_EQ(::mkfifo(w.inChosen(name).c_str(), 0644), 0);
    } else {
      t::writeBytes(w.inChosen(name), good.png);
    }
  }
  std::vector<std::string> expected;
  DIR* folder = ::opendir(w.chosen().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    const int i = std::stoi(name.substr(1, 3)) - 100;
    std::string line = t::utf8FromSjis(messages::kNotAPngFile);
    line.pop_back();
    if (i % 4 != 1) {
      line =
          t::causeLine(name, i % 4 == 3 ? messages::cause::kNotRegularFile : messages::cause::kCannotWrite);
    }
    expected.push_back(line);
  }
  ::closedir(folder);
  std::string finished = t::utf8FromSjis(messages::kFinished);
  finished.pop_back();
  expected.push_back(finished);

  Launch launch = w.launch();
  // Every new link, by path (AT_SYMLINK_FOLLOW) or by descriptor (AT_EMPTY_PATH).
  launch.refusals = {{__NR_linkat, 4, AT_SYMLINK_FOLLOW | AT_EMPTY_PATH, EMLINK}};
  launch.outputWithErrors = true;
  const Ending ending = runToEnd(launch);
  EXPECT_EQ(ending.exitStatus, 0);
  std::vector<std::string> lines = t::linesOf(w.errors());
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());  // the announcement
  EXPECT_EQ(lines, expected) << w.errors();
  EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{});
}

struct BatchKillCase {
  const char* label;
  int signal;
  Temporary temporary;
  int writtenBeforeTheKill = 5;  // outputs
  int replaced = 150;            // pictures with an older output
  int added = 50;                // pictures without
  std::uint32_t width = 200, height = 100;
  // Sent to one of the tool's helper threads (a worker, the namer), as a fault of its
  // own would come there, rather than to the process.
  bool onAHelperThread = false;
  std::vector<std::string> options = {};  // given to the tool
};

// More outputs than the tool keeps room for named temporaries to remove at a signal:
// each must have given its room back once named.
constexpr int kMoreThanCleanupRoom = RemoveOnInterrupt::kMaxArmed + 50;

const BatchKillCase kBatchKillCases[] = {
    {"Term", SIGTERM, Temporary::Unnamed},
    {"Kill", SIGKILL, Temporary::Unnamed},
    {"NamedTemporaryInt", SIGINT, Temporary::Named},
    {"NamedTemporaryHup", SIGHUP, Temporary::Named},
    {"NamedTemporaryTermAfterManyOutputs", SIGTERM, Temporary::Named, kMoreThanCleanupRoom,
     kMoreThanCleanupRoom + 100, 100, 16, 8},
    {"NamedTemporaryFaultOnAHelperThread", SIGSEGV, Temporary::Named, 5, 150, 50, 200, 100, true},
    {"NamedTemporaryAbortOnAHelperThread", SIGABRT, Temporary::Named, 5, 150, 50, 200, 100, true},
    // Bitmaps large enough to stream, each streamed by the worker whose picture is
    // next to be written while the others decode.
    {"StreamedByWorkersNamedTemporaryTerm",
     SIGTERM,
     Temporary::Named,
     1,
     4,
     2,
     1500,
     1000,
     false,
     {"-j", "4"}},
    {"StreamedByWorkersKill", SIGKILL, Temporary::Unnamed, 1, 4, 2, 1500, 1000, false, {"-j", "4"}},
};

// A thread of `pid` other than its first; 0 when it has none.
pid_t helperThreadOf(pid_t pid) {
  for (const std::string& task : t::listFolder("/proc/" + std::to_string(pid) + "/task")) {
    const auto tid = static_cast<pid_t>(std::strtol(task.c_str(), nullptr, 10));
    if (tid != pid && tid > 0) return tid;
  }
  return 0;
}

class KilledInTheMiddleOfABatch : public ::testing::TestWithParam<BatchKillCase> {};

// Killed while outputs are on their way: those that had their names are the newer
// whole files, all others the older ones, and none of the files on their way is left.
TEST_P(KilledInTheMiddleOfABatch, LeavesEachOutputOlderOrNewerAndNothingElse) {
  const BatchKillCase& c = GetParam();
  // The kill has to come while several outputs are open (one written, the others on
  // their way); another try gives another chance, and only a tool that never has two
  // on their way at once fails.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    const RerunBatch batch = writeRerunBatch(w.chosen(), c.replaced, c.added, c.width, c.height);
    const std::map<std::string, ino_t> before = outputInodes(w.chosen(), batch);
    Launch launch = w.launch();
    launch.temporary = c.temporary;
    launch.options = c.options;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    int open = 0;
    while ((open = openFilesUnder(pid, w.inChosen("out/"))) < 2 ||
           outputsWrittenSince(w.chosen(), batch, before) < c.writtenBeforeTheKill) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) break;
      ::usleep(50);  // short enough to catch two on their way, no busy loop
    }
    if (open < 2) continue;
    if (c.onAHelperThread) {
      const pid_t helper = helperThreadOf(pid);
      if (helper == 0 || ::syscall(SYS_tgkill, pid, helper, c.signal) != 0) {
        waitFor(pid);
        continue;  // it ended first, or had no helper at that moment
      }
    } else {
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    const Ending ending = waitFor(pid);
    EXPECT_EQ(ending.signal, c.signal) << "status " << ending.exitStatus << "\n" << w.errors();
    // SIGKILL cannot be caught: it can come between the link under a hidden name and
    // the rename over the older output.
    const int newer = expectOlderOrNewerOutputs(w.chosen(), batch, c.signal == SIGKILL);
    EXPECT_GE(newer, c.writtenBeforeTheKill);
    EXPECT_LT(newer, static_cast<int>(batch.stems.size()));
    return;
  }
  FAIL() << "the tool was never seen with two outputs on their way";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledInTheMiddleOfABatch, ::testing::ValuesIn(kBatchKillCases),
                         t::NamedAfterCase());

// An interrupt in the middle of a batch of many jobs: the handler waits only for the
// naming steps truly under way (each takes microseconds), never for a thread that saw
// the end coming and gave up its step. Its waits are counted in a trace of the tool:
// a millisecond each, they would add up to its whole patience, a second, otherwise.
TEST(InterruptWithManyJobs, WaitsForNoStepThatGaveUp) {
  MASKPAIR_REQUIRE_PROGRAM("strace");
  int waitsSeen = 0;
  int interrupted = 0;
  for (int attempt = 0; attempt < 12 && interrupted < 4; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    const RerunBatch batch = writeRerunBatch(w.chosen(), 100, 300, 64, 32);
    const std::map<std::string, ino_t> before = outputInodes(w.chosen(), batch);
    const std::string trace = w.root() + "/trace.txt";
    Launch launch = w.launch();
    launch.options = {"-j", "8"};
    launch.prefix = {"strace", "-f",           "-qq", "-o", trace, "-e", "trace=nanosleep,clock_nanosleep",
                     "-e",     "signal=SIGINT"};
    if (kUnderAddressSanitizer) launch.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    const pid_t strace = startTool(launch);
    ASSERT_GT(strace, 0);
    pid_t tool = 0;
    while (::waitpid(strace, nullptr, WNOHANG) == 0 &&
           ((tool = tool != 0 ? tool : t::childRunning(strace, launch.binary)) == 0 ||
            outputsWrittenSince(w.chosen(), batch, before) < 20)) {
      ::usleep(200);
    }
    if (tool == 0 || ::kill(tool, SIGINT) != 0) {
      waitFor(strace);
      continue;  // it ended before the interrupt
    }
    const Ending ending = waitFor(strace);
    const t::Bytes bytes = t::readBytes(trace);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t interrupt = text.find("--- SIGINT");
    if (ending.signal != SIGINT || interrupt == std::string::npos) continue;  // done first
    int waits = 0;
    for (std::size_t at = text.find("nanosleep(", interrupt); at != std::string::npos;
         at = text.find("nanosleep(", at + 1)) {
      ++waits;
    }
    waitsSeen = std::max(waitsSeen, waits);
    expectOlderOrNewerOutputs(w.chosen(), batch, false);
    ++interrupted;
  }
  ASSERT_GT(interrupted, 0) << "the batch always ended before the interrupt";
  EXPECT_LT(waitsSeen, 100) << "the interrupt waited out steps that could give no name";
}

// ---------------------------------------------------------------------------
// A large picture is saved while it decodes: the end of its bitmap (the picture's top
// rows) is in the file before the headers that start it, which come last. One stored
// interlaced finishes its rows in its last pass, and is saved during that pass. With
// workers, the picture next to be written streams so too, while the one behind it
// decodes.

struct StreamedCase {
  const char* label;
  bool interlaced;
  std::uint32_t width;         // an odd one pads each row of the bitmap
  const char* jobs = nullptr;  // the tool's own choice, where null
};

class LargePictureOutput : public ::testing::TestWithParam<StreamedCase> {};

TEST_P(LargePictureOutput, IsWrittenEndFirstWhileItDecodes) {
  const StreamedCase& c = GetParam();
  const std::uint32_t width = c.width;
  const std::uint32_t height = 2048;
  std::vector<t::Bgra> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7,
                 static_cast<std::uint8_t>(i % 3 * 100)};
  }
  t::PngPicture picture = t::rgbaPicture(width, height, pixels);
  picture.interlaced = c.interlaced;
  const Bytes png = t::encodePng(picture);
  const Bytes bmp = t::expectedMaskPairBmp(width, height, pixels);
  const Bytes olderBmp = makePicture(2, 2, 9).bmp;
  // With workers, two of the same picture: the one the folder lists first streams.
  const std::vector<std::string> stems =
      c.jobs == nullptr ? std::vector<std::string>{"x"} : std::vector<std::string>{"x", "y"};
  std::vector<std::string> outputs;
  for (const std::string& stem : stems) outputs.push_back(stem + ".bmp");
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    for (const std::string& stem : stems) t::writeBytes(w.inChosen(stem + ".png"), png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    t::writeBytes(w.inChosen("out/x.bmp"), olderBmp);
    Launch launch = w.launch();
    if (c.jobs != nullptr) launch.options = {"-j", c.jobs};
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    // Watches the outputs as they are written: one whose last bytes are final while its
    // first are not yet was written end first. (With workers, the picture behind the
    // one streamed may be written whole beside it.)
    const std::string outFolder = w.inChosen("out/");
    const std::size_t tail = 4096;
    bool endFirst = false;
    bool watched = false;
    while (!endFirst && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::usleep(20);  // looks often enough to see the end before the headers, no busy loop
      for (int fd = 3; fd < 64 && !endFirst; ++fd) {
        const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length <= 0 || std::string(target, static_cast<std::size_t>(length)).rfind(outFolder, 0) != 0)
          continue;
        const int file = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) continue;
        struct stat status {};
        Bytes head(2);
        Bytes end(tail);
        if (::fstat(file, &status) == 0 && static_cast<std::size_t>(status.st_size) >= bmp.size() &&
            ::pread(file, end.data(), tail, static_cast<off_t>(bmp.size() - tail)) ==
                static_cast<ssize_t>(tail) &&
            ::pread(file, head.data(), 2, 0) == 2 &&
            std::equal(end.begin(), end.end(), bmp.end() - static_cast<std::ptrdiff_t>(tail))) {
          watched = true;
          endFirst = head[0] != 'B' || head[1] != 'M';
        }
        ::close(file);
      }
    }
    const Ending ending = waitFor(pid);
    if (!watched) continue;  // done before it could be watched
    EXPECT_EQ(ending.exitStatus, 0) << w.errors();
    EXPECT_TRUE(endFirst);
    for (const std::string& output : outputs) {
      EXPECT_TRUE(t::readBytes(w.inChosen("out/" + output)) == bmp) << output;
    }
    EXPECT_EQ(t::listFolder(w.inChosen("out")), outputs);
    return;
  }
  FAIL() << "the tool was never seen writing its output";
}

INSTANTIATE_TEST_SUITE_P(Cases, LargePictureOutput,
                         ::testing::Values(StreamedCase{"RowByRow", false, 4096},
                                           StreamedCase{"Interlaced", true, 4096},
                                           StreamedCase{"OddWidthWithPaddedRows", false, 4093},
                                           StreamedCase{"NextToBeWrittenWithWorkers", false, 4096, "4"},
                                           StreamedCase{"InterlacedWithWorkers", true, 4096, "4"}),
                         t::NamedAfterCase());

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
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      Workspace w;
      t::writeBytes(w.inChosen("x.png"), largePicture().png);
      Launch launch = w.launch();
      launch.temporary = temporary;
      launch.ignoredSignals = {signal};
      const pid_t pid = startTool(launch);
      ASSERT_GT(pid, 0);
      if (openFileOnceWriting(pid, w.inChosen("out/")).empty()) continue;
      caught = true;
      ::kill(pid, signal);
      const Ending ending = waitFor(pid);
      EXPECT_EQ(ending.signal, 0);
      EXPECT_EQ(ending.exitStatus, 0) << w.errors();
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    }
    // A tool never caught writing was never sent the signal: nothing was checked.
    EXPECT_TRUE(caught) << "the tool was never seen with its output open";
  }
}

// ---------------------------------------------------------------------------
// As the first process of a PID namespace, as in a container, where the kernel lets
// no signal end a process by its default action.

// The process that `parent` started, once there is one (at most 10 s); 0 when none came.
pid_t childOf(pid_t parent) {
  const std::string children =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  for (int waited = 0; waited < 10000; ++waited) {
    const Bytes text = t::readBytes(children);
    if (!text.empty()) return static_cast<pid_t>(std::atol(std::string(text.begin(), text.end()).c_str()));
    ::usleep(1000);
  }
  return 0;
}

// Waits for `pid` for at most `seconds`, then kills it; `ended` says whether it ended by itself.
Ending waitAtMost(pid_t pid, int seconds, bool& ended) {
  for (int waited = 0; waited < seconds * 1000; ++waited) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      Ending ending;
      if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
      return ending;
    }
    ::usleep(1000);
  }
  ended = false;
  ::kill(pid, SIGKILL);
  return waitFor(pid);
}

class AsFirstProcess : public ::testing::TestWithParam<int> {};

// A namespace's first process ignores every signal it has no handler for: the tool
// started as one, as in a container.
Launch asFirstProcess(Workspace& w) {
  Launch launch = w.launch();
  // No /proc of its own: that would need a mount namespace, which a chroot cannot
  // give; the tool finds itself in /proc all the same.
  launch.prefix = {"unshare", "--pid", "--fork"};
  return launch;
}

// SIGTERM (what `docker stop` sends) and SIGINT end the run while it writes a large
// bitmap over an older one, after the same cleanup: the older output and no temporary,
// and the status a shell gives for the signal. A run that ends before the signal
// finds it writing is tried again.
TEST_P(AsFirstProcess, AnEndingSignalEndsTheRunAfterItsCleanup) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  const int signalNumber = GetParam();
  const Bytes older = makePicture(2, 2, 9).bmp;
  int signalled = 0;
  for (int attempt = 0; attempt < 5 && signalled == 0; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
    t::writeBytes(w.inChosen("out/x.bmp"), older);
    Launch launch = asFirstProcess(w);
    launch.temporary = Temporary::Named;
    const pid_t outer = startTool(launch);
    ASSERT_GT(outer, 0);
    const pid_t tool = childOf(outer);
    ASSERT_GT(tool, 0) << "the tool never started";
    // Not a child of the test's: alive for as long as its /proc entry is there.
    std::string open;
    struct stat status {};
    while (((open = openFileUnder(tool, w.inChosen("out/"))).empty() || ::stat(open.c_str(), &status) != 0 ||
            status.st_size == 0) &&
           ::kill(tool, 0) == 0 && ::waitpid(outer, nullptr, WNOHANG) == 0) {
      ::usleep(500);
    }
    ::kill(tool, signalNumber);
    bool ended = false;
    const Ending ending = waitAtMost(outer, 30, ended);
    if (!ended) ::kill(tool, SIGKILL);  // a namespace's first process outlives the one that started it
    ASSERT_TRUE(ended) << "still running 30 s after the signal";
    const std::vector<std::string> left = t::listFolder(w.inChosen("out"));
    EXPECT_EQ(left, std::vector<std::string>{"x.bmp"}) << "a temporary stayed";
    const Bytes x = t::readBytes(w.inChosen("out/x.bmp"));
    if (open.empty()) {
      // Done before it was seen writing: then it ended by itself, with the newer output.
      EXPECT_EQ(ending.exitStatus, 0);
      EXPECT_TRUE(x == largePicture().bmp);
      continue;
    }
    ++signalled;
    EXPECT_EQ(ending.exitStatus, 128 + signalNumber) << "signal " << ending.signal << "\n" << w.errors();
    // Named just before the signal came, or not at all: whole either way.
    EXPECT_TRUE(x == older || x == largePicture().bmp) << "out/x.bmp has " << x.size() << " bytes";
    std::printf("the signal found the output %s\n",
                x == older ? "still on its way: the older one stays" : "named already: the newer one stays");
  }
  EXPECT_GT(signalled, 0) << "every run ended before the signal found it writing";
}

// While the run waits for a picture that a file server holds (a lease), an ending
// signal ends it too: the handlers are in place before the first file is opened.
TEST_P(AsFirstProcess, AnEndingSignalEndsTheRunWhileItWaitsForAFile) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  const int signalNumber = GetParam();
  Workspace w;
  t::writeBytes(w.inChosen("x.png"), makePicture(2, 2, 9).png);
  t::HeldFile held(w.inChosen("x.png"));
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  const pid_t outer = startTool(asFirstProcess(w));
  ASSERT_GT(outer, 0);
  const pid_t tool = childOf(outer);
  ASSERT_GT(tool, 0) << "the tool never started";
  ASSERT_TRUE(t::pollUntil([&] { return held.asked(); })) << "the tool never opened the held file";
  ::kill(tool, signalNumber);
  bool ended = false;
  const Ending ending = waitAtMost(outer, 30, ended);
  if (!ended) ::kill(tool, SIGKILL);
  held.release();
  ASSERT_TRUE(ended) << "still running 30 s after the signal";
  EXPECT_EQ(ending.exitStatus, 128 + signalNumber) << "signal " << ending.signal << "\n" << w.errors();
  EXPECT_FALSE(t::fileExists(w.inChosen("out/x.bmp")));
}

// A named temporary is made anew, never opened where a file of its name is there
// already: as a namespace's first process the tool's first temporary is
// ".maskpair-1-0.tmp", which another run's leftover (held marked, so that the sweep
// leaves it) has taken. The tool takes the next name; the leftover keeps its bytes
// and the output has exactly its own.
TEST(NamedTemporary, TakesANameOfItsOwnBesideALeftoverOfTheSameName) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  Workspace w;
  const Picture picture = makePicture(16, 8, 3);
  t::writeBytes(w.inChosen("x.png"), picture.png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  const std::string leftover = w.inChosen("out/.maskpair-1-0.tmp");
  const Bytes older(std::size_t{1} << 20, 'Z');
  t::writeBytes(leftover, older);
  const int mark = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(mark, 0);
  ASSERT_EQ(::flock(mark, LOCK_EX | LOCK_NB), 0);
  Launch launch = asFirstProcess(w);
  launch.temporary = Temporary::Named;
  const Ending ending = runToEnd(launch);
  ::close(mark);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
  EXPECT_TRUE(t::readBytes(leftover) == older) << "the leftover was written over or removed";
  EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{".maskpair-1-0.tmp", "x.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, AsFirstProcess, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "Term" : "Int");
                         });

}  // namespace
}  // namespace maskpair
