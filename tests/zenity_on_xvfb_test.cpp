// The real zenity end to end: the built binary on a virtual X display of its own,
// zenity's folder chooser found by its title and answered with xdotool.
// Outside CI the test is skipped when Xvfb, zenity or xdotool is missing; in CI
// scripts/setup.sh installs them, and their absence is a failure.

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/virtual_display.h"

namespace maskpair {
namespace {

using testing::operator<<;

using namespace std::chrono_literals;
using testing::expectBmpsOfTestPictures;
using testing::folderExists;
using testing::runProgram;
using testing::runTool;
using testing::TempDir;
using testing::ToolResult;
using testing::ToolRun;
using testing::utf8FromSjis;
using testing::VirtualDisplay;
using testing::writeTestPictures;

class ZenityOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "zenity", "xdotool"}) MASKPAIR_REQUIRE_PROGRAM(program);
    ASSERT_TRUE(display_.start()) << "Xvfb did not start";
    pictures_ = work_.file("pictures");
    ::mkdir(pictures_.c_str(), 0755);
    writeTestPictures(pictures_);
  }

  void TearDown() override {
    if (HasFailure() && !display_.name().empty() && !shot_) takeScreenshot();
    display_.stop();
  }

  void takeScreenshot() {
    shot_ = true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    const std::string tool = testing::toolPath();
    const std::string path = tool.substr(0, tool.rfind('/')) + "/desktop-dialog-" + name + ".xwd";
    display_.screenshot(path);
    ADD_FAILURE() << "screen at the failure: " << path << " (view with: xwud -in " << path << ")";
  }

  // Starts the tool on the display from the pictures folder, finds the dialog and
  // presses `key` in it until the tool has ended, then returns what the tool did.
  ToolResult answerDialogWith(const std::string& key, const std::string& locale) {
    ToolRun run;
    run.workingDir = pictures_;
    run.inputKind = testing::InputKind::DevNull;  // started from a menu: no script talking
    run.environment = {{"DISPLAY", display_.name()},
                       {"LC_ALL", locale},
                       // Keeps GTK from writing settings to the home folder or
                       // looking for an accessibility bus that is not there.
                       {"GSETTINGS_BACKEND", "memory"},
                       {"NO_AT_BRIDGE", "1"}};
    run.unset = {"XDG_CURRENT_DESKTOP"};
    run.timeoutSeconds = 90;
    std::future<ToolResult> tool = std::async(std::launch::async, [run] { return runTool(run); });

    ToolRun xdotool;
    xdotool.environment = {{"DISPLAY", display_.name()}};
    xdotool.timeoutSeconds = 30;
    const std::string title = utf8FromSjis(messages::kBrowserTitle);
    const ToolResult found =
        runProgram({"xdotool", "search", "--sync", "--name", "^" + title + "$"}, xdotool);
    const std::string window = found.out.substr(0, found.out.find('\n'));
    EXPECT_FALSE(window.empty()) << "no window titled " << title << " appeared";

    // GTK may map the window a moment before it takes keys; a key it missed is
    // pressed again, while one it took ends the tool, which is what we wait for.
    bool ended = false;
    for (int attempt = 0; attempt < 10 && !window.empty() && !ended; ++attempt) {
      xdotool.timeoutSeconds = 10;
      runProgram({"xdotool", "windowfocus", "--sync", window, "key", key}, xdotool);
      ended = tool.wait_for(3s) == std::future_status::ready;
    }
    if (!ended) {
      ADD_FAILURE() << "the dialog did not answer " << key;
      takeScreenshot();
      display_.stop();  // the dialog dies with its display, and the tool ends
    }
    return tool.get();
  }

  TempDir work_;
  std::string pictures_;
  VirtualDisplay display_;
  bool shot_ = false;
};

enum class ConsoleText { Utf8, StoredShiftJis };

struct LocaleCase {
  const char* name;
  const char* locale;
  ConsoleText console;
};

class ZenityLocales : public ZenityOnXvfb, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(ZenityLocales, ReturnConvertsTheFolderTheDialogOpenedIn) {
  const LocaleCase& c = GetParam();
  MASKPAIR_REQUIRE_LOCALE(c.locale);
  const ToolResult result = answerDialogWith("Return", c.locale);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(result.timedOut);
  const std::string expected = c.console == ConsoleText::StoredShiftJis
                                   ? std::string(messages::kAnnouncementBeforePath) + pictures_ +
                                         std::string(messages::kAnnouncementAfterPath) +
                                         std::string(messages::kFinished)
                                   : testing::expectedRunOutputUtf8(pictures_);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");  // GTK's chatter never reaches the console
  expectBmpsOfTestPictures(pictures_);
}

// A UTF-8 locale as is; C, whose codeset cannot hold the title, and Shift-JIS,
// whose bytes zenity refuses, both need the dialog's own UTF-8 locale.
INSTANTIATE_TEST_SUITE_P(Locales, ZenityLocales,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8", ConsoleText::Utf8},
                                           LocaleCase{"Ascii", "C", ConsoleText::Utf8},
                                           LocaleCase{"ShiftJis", "ja_JP.SJIS", ConsoleText::StoredShiftJis}),
                         testing::NamedAfterCase());

TEST_F(ZenityOnXvfb, ReturnWorksInAFolderWithAJapaneseNameAndBlanks) {
  pictures_ = work_.file("変換 する絵");
  ::mkdir(pictures_.c_str(), 0755);
  writeTestPictures(pictures_);
  const ToolResult result = answerDialogWith("Return", "C.UTF-8");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testing::expectedRunOutputUtf8(pictures_));
  expectBmpsOfTestPictures(pictures_);
}

TEST_F(ZenityOnXvfb, EscapeEndsTheRunSilently) {
  const ToolResult result = answerDialogWith("Escape", "C.UTF-8");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(folderExists(pictures_ + "/out"));
}

// An Xauthority file of one cookie for any display: family "wild", no address or
// number, and the name and bytes of the cookie, each length in two bytes, high first.
std::string authorityWithOneCookie() {
  std::string entry;
  auto field = [&entry](const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xff);
    entry += bytes;
  };
  entry += "\xff\xff";
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field("0123456789abcdef");
  return entry;
}

// A server that answers and yet refuses this user, as after `su` without the X
// cookie: zenity exits as for a cancel, but says that it cannot open the display.
TEST(ZenityRefused, DisplayThatRefusesThisUserAsksOnTheConsole) {
  for (const char* program : {"Xvfb", "zenity"}) MASKPAIR_REQUIRE_PROGRAM(program);
  TempDir work;
  const std::string pictures = work.file("pictures");
  ::mkdir(pictures.c_str(), 0755);
  writeTestPictures(pictures);
  testing::writeText(work.file("server-cookies"), authorityWithOneCookie());
  testing::writeText(work.file("no-cookies"), "");
  VirtualDisplay display;
  ASSERT_TRUE(display.start(work.file("server-cookies"))) << "Xvfb did not start";
  testing::TerminalRun run;
  run.workingDir = work.path();
  run.environment = {{"DISPLAY", display.name()},
                     {"XAUTHORITY", work.file("no-cookies")},
                     {"GSETTINGS_BACKEND", "memory"},
                     {"NO_AT_BRIDGE", "1"}};
  testing::TerminalSession session;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kBrowserTitle))) << session.screen();
  session.type(pictures + "\n");
  ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kPausePrompt))) << session.screen();
  session.type(" ");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), testing::expectedRunOutputUtf8(pictures));
  expectBmpsOfTestPictures(pictures);
}

}  // namespace
}  // namespace maskpair
