// The desktop folder dialog, driven through the built binary with stand-in dialog
// programs placed first on PATH: which program runs, with which arguments and
// environment, and what each of its answers makes of the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::expectBmpsOfTestPictures;
using testing::expectedPathErrorUtf8;
using testing::expectedRunOutputUtf8;
using testing::fileExists;
using testing::folderExists;
using testing::readBytes;
using testing::runTool;
using testing::TempDir;
using testing::ToolResult;
using testing::ToolRun;
using testing::utf8FromSjis;
using testing::writeTestPictures;
using testing::writeText;

// The messages are stored in Shift-JIS, while the dialog must receive its title as UTF-8, so the
// tests compare arguments with this converted copy.
const std::string kTitleUtf8 = utf8FromSjis(messages::kBrowserTitle);

// Serves any case struct with a `name` member. googletest accepts only letters, digits and
// underscores in these names and wants them unique within a suite, so a new table row needs a name
// of that kind.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

// Takes the bytes over unchanged, final newline included, so comparisons with the result are
// exact.
std::string contentsOf(const std::string& path) {
  const testing::Bytes bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A folder of stand-in dialog programs. Each one records its arguments, its LC_ALL
// and its standard input, chatters on standard error, prints the answer it was given
// and ends with the exit code it was given (or is killed, for a crash).
class FakeDialogs {
 public:
  // The order of the fields matters, because tests fill them by position: `{"", 1}` prints nothing
  // and exits with 1, without a crash.
  struct Reply {
    std::string output;
    int exitCode = 0;
    bool crash = false;
  };

  // Writes a shell script called `name` into the folder that the tests put on PATH. The answer
  // goes into a file of its own, so quotes, `$` or a missing final newline in it reach the tool
  // byte for byte instead of being read by the shell.
  void install(const std::string& name, const Reply& reply) {
    writeText(dir_.file(name + ".answer"), reply.output);
    const std::string ending = reply.crash ? "kill -KILL $$\n" : "exit " + std::to_string(reply.exitCode) + "\n";
    const std::string log = dir_.file(name);
    writeText(log,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" + log + ".args'\n"
              "printf '%s' \"${LC_ALL-unset}\" > '" + log + ".lc_all'\n"
              "/bin/cat > '" + log + ".stdin'\n"
              "echo 'Gtk-WARNING: dialog chatter' >&2\n"
              "/bin/cat '" + log + ".answer'\n" + ending);
    ::chmod(log.c_str(), 0755);
  }

  // The arguments file is the first thing the script writes, and install() does not create it, so
  // its presence proves a start even if the script was killed later.
  bool ran(const std::string& name) const { return fileExists(dir_.file(name + ".args")); }
  // Gives one entry per recorded line, so an argument containing a newline would show up as two. A
  // start without arguments gives one empty entry, since `printf` still prints its newline once.
  std::vector<std::string> arguments(const std::string& name) const {
    std::vector<std::string> lines;
    std::string text = contentsOf(dir_.file(name + ".args"));
    std::size_t start = 0;
    // For "a\nb\n" the newline at 1 yields "a" and moves start to 2, the one at 3 yields "b" and
    // moves it to 4, where the search fails and the loop ends. Text after the last newline would
    // be dropped.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  // Returns the word "unset" if the dialog was started without the variable.
  std::string lcAll(const std::string& name) const { return contentsOf(dir_.file(name + ".lc_all")); }
  std::string input(const std::string& name) const { return contentsOf(dir_.file(name + ".stdin")); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

class DesktopDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pictures lie one level below the folder the tool starts in, so converting the start
    // folder by mistake would not pass for converting the chosen one.
    pictures_ = work_.file("pictures");
    ::mkdir(pictures_.c_str(), 0755);
    writeTestPictures(pictures_);
  }

  // Runs the tool from the work folder in a session with a display, with only the
  // stand-ins (and the system's own folders, if `systemPath`) to search for programs.
  ToolResult runOnDesktop(std::vector<std::pair<std::string, std::string>> environment = {}) {
    ToolRun run;
    run.workingDir = work_.path();
    run.input = "console input\n";
    run.environment = {{"DISPLAY", ":99"}, {"PATH", fakes_.path()}};
    // Keeps the desktop of the machine that runs the tests from deciding which dialog is asked. A
    // test that names a desktop adds it through `environment`, and that value has to win over this
    // unset: KdeBoth depends on it.
    run.unset = {"XDG_CURRENT_DESKTOP"};
    for (auto& setting : environment) run.environment.push_back(setting);
    return runTool(run);
  }

  TempDir work_;
  std::string pictures_;
  // Kept apart from the work folder, so scripts and records never lie among the files the tool
  // works on. googletest builds a new fixture for each test, so no record carries over to the
  // next.
  FakeDialogs fakes_;
};

TEST_F(DesktopDialog, ZenityChoiceConvertsThatFolder) {
  fakes_.install("zenity", {pictures_ + "\n", 0});
  const ToolResult result = runOnDesktop();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
  EXPECT_EQ(result.err, "");  // the dialog's chatter stays off the console
  expectBmpsOfTestPictures(pictures_);
  EXPECT_EQ(fakes_.input("zenity"), "");  // the console's input is not the dialog's
}

TEST_F(DesktopDialog, ZenityArgumentsAskForAFolderInTheCurrentOne) {
  // No output and exit code 1 is a cancel: the run ends without converting, and just the recorded
  // arguments matter here.
  fakes_.install("zenity", {"", 1});
  runOnDesktop();
  // The closing slash makes zenity open inside the folder rather than preselect it in its parent.
  const std::vector<std::string> expected = {"--file-selection", "--directory", "--title=" + kTitleUtf8,
                                             "--filename=" + work_.path() + "/"};
  EXPECT_EQ(fakes_.arguments("zenity"), expected);
}

TEST_F(DesktopDialog, KdialogArgumentsAskForAFolderInTheCurrentOne) {
  fakes_.install("kdialog", {"", 1});
  runOnDesktop({{"XDG_CURRENT_DESKTOP", "KDE"}});
  // Unlike zenity, kdialog gets the start folder without a closing slash, and its title as a
  // separate argument.
  const std::vector<std::string> expected = {"--getexistingdirectory", work_.path(), "--title", kTitleUtf8};
  EXPECT_EQ(fakes_.arguments("kdialog"), expected);
}

TEST_F(DesktopDialog, AStartFolderWithBlanksIsOneArgument) {
  // The blanks, the semicolon and the `$(...)` would be split or executed if the command line
  // passed through a shell.
  const std::string spaced = work_.file("a folder; with $(blanks)");
  ::mkdir(spaced.c_str(), 0755);
  fakes_.install("zenity", {"", 1});
  ToolRun run;
  run.workingDir = spaced;
  run.environment = {{"DISPLAY", ":99"}, {"PATH", fakes_.path()}};
  run.unset = {"XDG_CURRENT_DESKTOP"};
  runTool(run);
  // A split name would raise the count above four. The assertion also protects the index 3 below.
  ASSERT_EQ(fakes_.arguments("zenity").size(), 4u);
  EXPECT_EQ(fakes_.arguments("zenity")[3], "--filename=" + spaced + "/");
}

// The title is always UTF-8, and the dialog gets a UTF-8 locale only where the
// user's is not one.
struct LocaleCase {
  const char* userLocale;
  const char* dialogLcAll;
};

class DialogLocale : public DesktopDialog, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(DialogLocale, TitleIsUtf8AndLocaleCanReadIt) {
  fakes_.install("zenity", {"", 1});
  runOnDesktop({{"LC_ALL", GetParam().userLocale}});
  // Stops here if no dialog ran, since the records read below would not exist.
  ASSERT_TRUE(fakes_.ran("zenity"));
  EXPECT_EQ(fakes_.arguments("zenity").at(2), "--title=" + kTitleUtf8);
  EXPECT_EQ(fakes_.lcAll("zenity"), GetParam().dialogLcAll);
}

// The first two locales are UTF-8 already and must arrive unchanged; the other three are replaced.
// ja_JP.SJIS shows that the codeset counts, not the language. The cases have no name member, so
// googletest numbers them.
INSTANTIATE_TEST_SUITE_P(Locales, DialogLocale,
                         ::testing::Values(LocaleCase{"C.UTF-8", "C.UTF-8"}, LocaleCase{"ja_JP.UTF-8", "ja_JP.UTF-8"},
                                           LocaleCase{"C", "C.UTF-8"}, LocaleCase{"POSIX", "C.UTF-8"},
                                           LocaleCase{"ja_JP.SJIS", "C.UTF-8"}));

// Which program is asked, by desktop and by what is installed.
struct ProgramCase {
  const char* name;
  const char* desktop;  // XDG_CURRENT_DESKTOP, "" for unset
  bool zenityThere;
  bool kdialogThere;
  const char* expected;  // the program that runs
};

class DialogProgramChoice : public DesktopDialog, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(DialogProgramChoice, RunsTheExpectedProgram) {
  const ProgramCase& c = GetParam();
  if (c.zenityThere) fakes_.install("zenity", {"", 1});
  if (c.kdialogThere) fakes_.install("kdialog", {"", 1});
  std::vector<std::pair<std::string, std::string>> environment;
  // Adds the variable only when there is a value, so that "" tests a missing variable and not an
  // empty one.
  if (*c.desktop != '\0') environment.push_back({"XDG_CURRENT_DESKTOP", c.desktop});
  const ToolResult result = runOnDesktop(environment);
  EXPECT_EQ(result.out, "");
  const std::string other = std::string(c.expected) == "zenity" ? "kdialog" : "zenity";
  EXPECT_TRUE(fakes_.ran(c.expected));
  EXPECT_FALSE(fakes_.ran(other));
}

// The desktop sets a preference, not a requirement: KDE without kdialog falls back to zenity, and
// GNOME without zenity to kdialog. The variable is a colon-separated list compared by whole
// entries without regard to case, so "X-Generic:kde" counts as KDE and "KDEish" does not.
INSTANTIATE_TEST_SUITE_P(
    Desktops, DialogProgramChoice,
    ::testing::Values(ProgramCase{"NoDesktopBoth", "", true, true, "zenity"},
                      ProgramCase{"GnomeBoth", "ubuntu:GNOME", true, true, "zenity"},
                      ProgramCase{"KdeBoth", "KDE", true, true, "kdialog"},
                      ProgramCase{"KdeInAListBoth", "X-Generic:kde", true, true, "kdialog"},
                      ProgramCase{"KdeOnlyZenity", "KDE", true, false, "zenity"},
                      ProgramCase{"GnomeOnlyKdialog", "GNOME", false, true, "kdialog"},
                      ProgramCase{"NotQuiteKde", "KDEish", true, true, "zenity"}),
    caseName<ProgramCase>);

// What each answer of the dialog makes of the run.
enum class Expect { Converts, SilentEnd, PathError };

struct AnswerCase {
  const char* name;
  const char* program;
  std::string output;  // "@" stands for the pictures folder
  int exitCode;
  bool crash;
  Expect expect;
};

class DialogAnswers : public DesktopDialog, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DialogAnswers, EndTheRunAsTheyShould) {
  const AnswerCase& c = GetParam();
  std::string output = c.output;
  // Replaces the first "@" only. "@\n@\n" thus becomes the pictures path followed by a second line
  // holding a bare "@", which is still an answer of two lines.
  if (std::size_t at = output.find('@'); at != std::string::npos) output.replace(at, 1, pictures_);
  // A folder named like zenity's placeholder must not be taken for the answer.
  ::mkdir(work_.file("(null)").c_str(), 0755);
  fakes_.install(c.program, {output, c.exitCode, c.crash});
  const ToolResult result =
      runOnDesktop(std::string(c.program) == "kdialog" ? std::vector<std::pair<std::string, std::string>>{
                                                             {"XDG_CURRENT_DESKTOP", "KDE"}}
                                                       : std::vector<std::pair<std::string, std::string>>{});
  // Holds for every answer, a crash included: a failed dialog is told on standard output, not by
  // the exit status or on standard error.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  switch (c.expect) {
    case Expect::Converts:
      EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
      expectBmpsOfTestPictures(pictures_);
      break;
    case Expect::SilentEnd:
      EXPECT_EQ(result.out, "");
      // A conversion would have made this folder, so its absence shows that no picture was
      // touched.
      EXPECT_FALSE(folderExists(pictures_ + "/out"));
      break;
    case Expect::PathError:
      EXPECT_EQ(result.out, expectedPathErrorUtf8());
      EXPECT_FALSE(folderExists(pictures_ + "/out"));
      break;
  }
}

// Exit code 1 is a cancel and ends silently, while an empty answer with code 0 is an error.
// ZenityCrash prints a valid path before it dies, so the way the program ended must be checked
// before its output is used. ZenityChoiceWithSlash expects the same text as the plain choice, so
// the slash must not show in the announcement.
INSTANTIATE_TEST_SUITE_P(
    Answers, DialogAnswers,
    ::testing::Values(AnswerCase{"ZenityChoice", "zenity", "@\n", 0, false, Expect::Converts},
                      AnswerCase{"ZenityChoiceWithoutNewline", "zenity", "@", 0, false, Expect::Converts},
                      AnswerCase{"ZenityChoiceWithSlash", "zenity", "@/\n", 0, false, Expect::Converts},
                      AnswerCase{"ZenityCancel", "zenity", "", 1, false, Expect::SilentEnd},
                      AnswerCase{"ZenityRefusedTitle", "zenity", "", 255, false, Expect::PathError},
                      AnswerCase{"ZenityUnshowableName", "zenity", "(null)\n", 0, false, Expect::PathError},
                      AnswerCase{"ZenityMissingFolder", "zenity", "@/gone\n", 0, false, Expect::PathError},
                      AnswerCase{"ZenityAFileNotAFolder", "zenity", "@/opaque.png\n", 0, false, Expect::PathError},
                      AnswerCase{"ZenityEmptyChoice", "zenity", "", 0, false, Expect::PathError},
                      AnswerCase{"ZenityTwoLines", "zenity", "@\n@\n", 0, false, Expect::PathError},
                      AnswerCase{"ZenityCrash", "zenity", "@\n", 0, true, Expect::PathError},
                      AnswerCase{"KdialogChoice", "kdialog", "@\n", 0, false, Expect::Converts},
                      AnswerCase{"KdialogCancel", "kdialog", "", 1, false, Expect::SilentEnd},
                      AnswerCase{"KdialogNoDisplay", "kdialog", "", 134, false, Expect::PathError},
                      AnswerCase{"KdialogMissingFolder", "kdialog", "/no/such/folder\n", 0, false,
                                 Expect::PathError}),
    caseName<AnswerCase>);

// Without a display, or with no dialog program, the folder is read from the console.
struct ConsoleCase {
  // The first three flags set up the session; `dialogRuns` is the expected result.
  const char* name;
  bool display;
  bool wayland;
  bool dialogThere;
  bool dialogRuns;
};

class ConsoleFallback : public DesktopDialog, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleFallback, UsesTheDialogOnlyOnADesktopThatHasOne) {
  const ConsoleCase& c = GetParam();
  if (c.dialogThere) fakes_.install("zenity", {"", 1});  // a dialog would end the run silently
  ToolRun run;
  run.workingDir = work_.path();
  // The console offers a usable folder in each case, so the output tells the two ways apart: the
  // full run text if the console was read, nothing if the cancelling dialog was asked.
  run.input = pictures_ + "\n";
  run.environment = {{"PATH", fakes_.path()}};
  if (c.display) run.environment.push_back({"DISPLAY", ":99"});
  if (c.wayland) run.environment.push_back({"WAYLAND_DISPLAY", "wayland-0"});
  run.unset = {"XDG_CURRENT_DESKTOP"};
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fakes_.ran("zenity"), c.dialogRuns);
  EXPECT_EQ(result.out, c.dialogRuns ? "" : expectedRunOutputUtf8(pictures_));
}

// Either display variable is enough for a dialog, as X11 and Wayland show. NoDisplay has zenity
// installed and must still leave it alone.
INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleFallback,
                         ::testing::Values(ConsoleCase{"NoDisplay", false, false, true, false},
                                           ConsoleCase{"DisplayNoDialog", true, false, false, false},
                                           ConsoleCase{"X11", true, false, true, true},
                                           ConsoleCase{"Wayland", false, true, true, true}),
                         caseName<ConsoleCase>);

// zenity is installed and both display variables exist but are empty, so a check for mere presence
// would start the dialog and the folder typed on the console would go unread.
TEST_F(DesktopDialog, EmptyDisplayIsNoDesktop) {
  fakes_.install("zenity", {"", 1});
  ToolRun run;
  run.workingDir = work_.path();
  run.input = pictures_ + "\n";
  run.environment = {{"PATH", fakes_.path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  const ToolResult result = runTool(run);
  EXPECT_FALSE(fakes_.ran("zenity"));
  EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
}

}  // namespace
}  // namespace maskpair
