// What a terminal is shown of a run, with the built tool on a pseudo-terminal: names
// and paths that hold control characters arrive escaped there and unchanged on a
// pipe. Which prompts a terminal shows, by which streams are on it, is pause_test's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

namespace japanese = testing::japanese;
using testing::TerminalRun;
using testing::TerminalSession;

// A FIFO is refused without being opened, and the refusal goes to standard error
// with the name; nothing else on the way (a decoder's own diagnostics) says anything.
void makeFailingFile(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// A terminal turns each line feed it is sent into a carriage return and a line feed.
std::string asTerminalShowsIt(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testing::resolvedPath(temp_.path());
    // The folder's own name retitles a terminal, if it is sent there raw.
    folder_ = top_ + "/pics\033]0;PWNED\007";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    testing::writeBytes(folder_ + "/good.png",
                        testing::encodePng(testing::rgbaPicture(1, 1, {{1, 2, 3, 255}})));
    makeFailingFile(folder_ + "/" + kTitleName);
  }

  const std::string kTitleName = "e\033]0;PWNED\007.png";
  const std::string kEscapedFolderSuffix = "/pics\\033]0;PWNED\\a";
  const std::string kEscapedTitleName = "e\\033]0;PWNED\\a.png";

  testing::TempDir temp_;
  std::string top_;
  std::string folder_;
};

TEST_F(TerminalOutput, NamesAreEscapedOnTheTerminalAndExactOnAPipe) {
  // A line feed in a name would forge a line of its own.
  const std::string forger = "x\nmaskpair: all fine.png";
  makeFailingFile(folder_ + "/" + forger);

  TerminalSession session;
  TerminalRun run;
  run.workingDir = top_;
  run.inputIsTerminal = false;  // the folder comes from a script: no prompt, no pause
  run.pipedInput = folder_ + "\n";
  run.outIsTerminal = false;
  run.errIsTerminal = true;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);

  // Standard output is a pipe: the folder's bytes exactly as the file system has them.
  EXPECT_EQ(session.out(), japanese::announcement(folder_) + std::string(japanese::kFinished));
  // Standard error is the terminal: nothing of a name can act on it.
  EXPECT_EQ(session.screen().find('\033'), std::string::npos) << session.screen();
  EXPECT_EQ(session.screen().find('\007'), std::string::npos);
  const std::string cause = testing::causeLine("", messages::cause::kNotRegularFile);  // ": <cause>"
  const std::vector<std::string> lines = {kEscapedTitleName + cause, "x\\nmaskpair: all fine.png" + cause};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_NE(session.screen().find(asTerminalShowsIt(line + "\n")), std::string::npos) << session.screen();
  }
  EXPECT_EQ(session.screen().size(), asTerminalShowsIt(lines[0] + "\n" + lines[1] + "\n").size());
  EXPECT_TRUE(testing::fileExists(folder_ + "/out/good.bmp"));
}

TEST_F(TerminalOutput, AnnouncedPathIsEscapedWhenStandardOutputIsTheTerminal) {
  TerminalSession session;
  TerminalRun run;
  run.workingDir = top_;
  run.inputIsTerminal = false;
  run.pipedInput = folder_ + "\n";
  run.outIsTerminal = true;
  run.errIsTerminal = false;  // the cause line goes to a pipe: exact bytes there
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.screen(), asTerminalShowsIt(japanese::announcement(top_ + kEscapedFolderSuffix) +
                                                std::string(japanese::kFinished)));
  EXPECT_EQ(session.err(), testing::causeLine(kTitleName, messages::cause::kNotRegularFile) + "\n");
}

}  // namespace
}  // namespace maskpair
