// The built tool on a pseudo-terminal, as a person at a terminal meets it: the
// browser's prompt, the pause after a normal run, and the terminal left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace japanese = testing::japanese;

using testing::TerminalRun;
using testing::TerminalSession;

bool hasFlags(const termios& mode, tcflag_t flags) {
  return (mode.c_lflag & flags) == flags;
}

class OnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testing::resolvedPath(temp_.path());
    folder_ = top_ + "/pictures";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    testing::writeBytes(folder_ + "/a.png", testing::encodePng(testing::rgbaPicture(1, 1, {{1, 2, 3, 255}})));
  }

  // Starts the tool, waits for the browser's prompt and names the folder; true once
  // the pause's prompt is on the screen.
  bool reachPause(TerminalSession& session, const std::string& lcAll = "C.UTF-8") {
    if (!session.start(top_, lcAll)) return false;
    if (!session.waitForScreen(std::string(japanese::kBrowserTitle))) return false;
    session.type(folder_ + "\n");
    return session.waitForScreen(std::string(japanese::kPausePrompt));
  }

  std::string normalOutput() const {
    return japanese::announcement(folder_) + std::string(japanese::kFinished);
  }

  testing::TempDir temp_;
  std::string top_;
  std::string folder_;
};

TEST_F(OnTerminal, NormalRunWaitsForOneKeyAndRestoresTheTerminal) {
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  // Everything of the run is printed before the pause; the prompts are not part of it.
  EXPECT_EQ(session.out(), normalOutput());
  EXPECT_FALSE(session.waitForExit(300)) << "ended without a key";
  EXPECT_FALSE(hasFlags(session.mode(), ICANON)) << "no single-key mode while waiting";
  EXPECT_FALSE(hasFlags(session.mode(), ECHO));

  session.type("a");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), normalOutput());
  // The key is not echoed, and the line is ended after it: the shell's prompt that
  // follows starts a line of its own.
  const std::string promptLine = std::string(japanese::kPausePrompt) + "\r\n";
  const std::string& screen = session.screen();
  EXPECT_TRUE(screen.size() >= promptLine.size() &&
              screen.compare(screen.size() - promptLine.size(), promptLine.size(), promptLine) == 0)
      << screen;
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO | ISIG));
  EXPECT_EQ(session.unreadInput(), "");
  EXPECT_TRUE(testing::fileExists(folder_ + "/out/a.bmp"));
}

// A key typed while the files were converting (here: right after the folder's line)
// was not meant for a prompt that was not there yet: the pause waits for a new one.
TEST_F(OnTerminal, KeyTypedBeforeThePromptDoesNotEndThePause) {
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "C.UTF-8"));
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
  session.type(folder_ + "\nx");
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kPausePrompt))) << session.screen();
  EXPECT_FALSE(session.waitForExit(300)) << "ended by the key typed ahead";
  session.type("a");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.unreadInput(), "");
}

struct KeyCase {
  const char* label;
  std::string bytes;
};

class MultiByteKey : public OnTerminal, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MultiByteKey, IsTakenWhole) {
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  session.type(GetParam().bytes);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
  // Nothing of the key may be left for the shell that reads the terminal next.
  EXPECT_EQ(session.unreadInput(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, MultiByteKey,
                         ::testing::Values(KeyCase{"UpArrow", "\x1b[A"}, KeyCase{"F5", "\x1b[15~"},
                                           KeyCase{"Hiragana", "あ"}),
                         testing::NamedAfterCase());

// Whatever signal ends the tool while it waits for the key, typed at the terminal or
// sent by another program, the terminal is put back first and the tool ends as that
// signal ends it. Replacing an older output arms the tool's own handlers for these
// signals; the pause's take over while it waits and still put the terminal back.
struct EndingCase {
  const char* label;
  std::string keys;  // typed at the pause: the terminal sends the signal
  int sent;          // else sent by another program
  int signal;        // what ends the tool
  bool overOlderOutput;
};

class EndedDuringThePause : public OnTerminal, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndedDuringThePause, RestoresTheTerminal) {
  const EndingCase& c = GetParam();
  if (c.overOlderOutput) {
    ASSERT_EQ(::mkdir((folder_ + "/out").c_str(), 0755), 0);
    testing::writeBytes(folder_ + "/out/a.bmp", testing::Bytes(10, 0x42));
  }
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  if (c.sent != 0) {
    session.sendSignal(c.sent);
  } else {
    session.type(c.keys);
  }
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.signal(), c.signal);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO | ISIG));
  EXPECT_EQ(testing::listFolder(folder_ + "/out"), std::vector<std::string>{"a.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedDuringThePause,
                         ::testing::Values(EndingCase{"CtrlC", "\x03", 0, SIGINT, false},
                                           EndingCase{"CtrlCAfterReplacingAnOutput", "\x03", 0, SIGINT, true},
                                           EndingCase{"CtrlBackslash", "\x1c", 0, SIGQUIT, false},
                                           EndingCase{"Terminate", "", SIGTERM, SIGTERM, false},
                                           EndingCase{"UserSignalAfterReplacingAnOutput", "", SIGUSR1,
                                                      SIGUSR1, true},
                                           EndingCase{"Alarm", "", SIGALRM, SIGALRM, false}),
                         testing::NamedAfterCase());

// Who is asked, and where: the questions go to the terminal the answers are read from,
// whatever standard output and error are; a script on standard input is asked
// nothing and not kept waiting, even when the terminal shows its standard error.
struct StreamsCase {
  const char* label;
  bool inputIsTerminal;
  bool inputReadOnly;  // `< /dev/tty`
  bool outIsTerminal;
  bool errIsTerminal;
};

class PromptsFollowTheInput : public OnTerminal, public ::testing::WithParamInterface<StreamsCase> {};

TEST_P(PromptsFollowTheInput, AskAndWaitOnlyAtATerminalInput) {
  const StreamsCase& c = GetParam();
  TerminalRun run;
  run.workingDir = top_;
  run.inputIsTerminal = c.inputIsTerminal;
  run.inputReadOnly = c.inputReadOnly;
  run.pipedInput = folder_ + "\n";
  run.outIsTerminal = c.outIsTerminal;
  run.errIsTerminal = c.errIsTerminal;
  TerminalSession session;
  ASSERT_TRUE(session.start(run));
  const std::string title(japanese::kBrowserTitle);
  const std::string pausePrompt(japanese::kPausePrompt);
  if (c.inputIsTerminal) {
    ASSERT_TRUE(session.waitForScreen(title)) << session.screen();
    session.type(folder_ + "\n");
    ASSERT_TRUE(session.waitForScreen(pausePrompt)) << session.screen();
    EXPECT_FALSE(session.waitForExit(300)) << "ended without a key";
    session.type("a");
  }
  ASSERT_TRUE(session.waitForExit()) << "waited for a key: " << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.screen().find(title) != std::string::npos, c.inputIsTerminal) << session.screen();
  EXPECT_EQ(session.screen().find(pausePrompt) != std::string::npos, c.inputIsTerminal) << session.screen();
  for (const std::string& stream : {session.out(), session.err()}) {
    EXPECT_EQ(stream.find(title), std::string::npos) << stream;
    EXPECT_EQ(stream.find(pausePrompt), std::string::npos) << stream;
  }
  EXPECT_EQ(session.out(), c.outIsTerminal ? "" : normalOutput());
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
  EXPECT_TRUE(testing::fileExists(folder_ + "/out/a.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PromptsFollowTheInput,
    ::testing::Values(StreamsCase{"ErrorToAFile", true, false, false, false},
                      StreamsCase{"OutputAndErrorOnTheTerminal", true, false, true, true},
                      StreamsCase{"OnlyOutputOnTheTerminal", true, false, true, false},
                      StreamsCase{"ReadOnlyInputErrorToAFile", true, true, false, false},
                      StreamsCase{"ReadOnlyInputErrorOnTheTerminal", true, true, false, true},
                      StreamsCase{"ScriptInputErrorOnTheTerminal", false, false, false, true},
                      StreamsCase{"ScriptInputEverythingElseOnTheTerminal", false, false, true, true}),
    testing::NamedAfterCase());

// A terminal left non-blocking by the program that started the tool is still
// waited on: for the folder's line, and for the key at the end.
TEST_F(OnTerminal, NonBlockingTerminalIsWaitedOn) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only input" : "the terminal on every stream");
    testing::removeTree(folder_ + "/out");
    TerminalRun run;
    run.workingDir = top_;
    run.nonBlocking = true;
    run.inputReadOnly = readOnly;
    TerminalSession session;
    ASSERT_TRUE(session.start(run));
    ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
    EXPECT_FALSE(session.waitForExit(300)) << "ended without a folder";
    session.type(folder_ + "\n");
    ASSERT_TRUE(session.waitForScreen(std::string(japanese::kPausePrompt))) << session.screen();
    EXPECT_FALSE(session.waitForExit(300)) << "ended without a key";
    session.type("\x1b[A");
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.out(), normalOutput());
    EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
    EXPECT_EQ(session.unreadInput(), "");
    EXPECT_TRUE(testing::fileExists(folder_ + "/out/a.bmp"));
  }
}

TEST_F(OnTerminal, BrowserPromptsOnTheTerminalNotOnStandardOutput) {
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "C.UTF-8"));
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
  EXPECT_FALSE(session.exited());
  EXPECT_EQ(session.out(), "");
  session.type("\n");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.out(), "");
}

struct EarlyEndCase {
  const char* label;
  std::string line;  // typed at the browser's prompt; {top} stands for the test's folder
  std::string out;
};

class EndsWithoutPause : public OnTerminal, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EndsWithoutPause, NoKeyNeeded) {
  const EarlyEndCase& c = GetParam();
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "C.UTF-8"));
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
  std::string line = c.line;
  if (const auto at = line.find("{top}"); at != std::string::npos) line.replace(at, 5, top_);
  session.type(line + "\n");
  ASSERT_TRUE(session.waitForExit()) << "waited for a key: " << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), c.out);
  EXPECT_EQ(session.screen().find(std::string(japanese::kPausePrompt)), std::string::npos);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EndsWithoutPause,
    ::testing::Values(EarlyEndCase{"Cancel", "", ""},
                      EarlyEndCase{"NoSuchFolder", "{top}/missing", std::string(japanese::kPathError)},
                      EarlyEndCase{"RegularFile", "{top}/pictures/a.png", std::string(japanese::kPathError)}),
    testing::NamedAfterCase());

TEST_F(OnTerminal, PromptsUnderShiftJisAreTheStoredBytes) {
  MASKPAIR_REQUIRE_LOCALE("ja_JP.SJIS");
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "ja_JP.SJIS"));
  ASSERT_TRUE(session.waitForScreen(std::string(messages::kBrowserTitle))) << session.screen();
  session.type(folder_ + "\n");
  ASSERT_TRUE(session.waitForScreen(std::string(messages::kPausePrompt))) << session.screen();
  session.type(" ");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), std::string(messages::kAnnouncementBeforePath) + folder_ +
                               std::string(messages::kAnnouncementAfterPath) +
                               std::string(messages::kFinished));
}

}  // namespace
}  // namespace maskpair
