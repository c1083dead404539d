// How the tool drives the desktop's folder dialog, through the built binary with
// stand-in dialog programs placed first on PATH and a stand-in display server: when
// a dialog is asked at all, which program runs, with which arguments and
// environment, and what each of its answers makes of the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/display_stand_in.h"
#include "tests/support/files.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"

namespace maskpair {
namespace {

using testing::operator<<;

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

const std::string kTitleUtf8 = utf8FromSjis(messages::kBrowserTitle);

std::string contentsOf(const std::string& path) {
  const testing::Bytes bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A folder of stand-in dialog programs. Each one records its arguments, its LC_ALL
// and its standard input, chatters on standard error, prints the answer it was given
// and ends with the exit code it was given (or is killed, for a crash).
class FakeDialogs {
 public:
  enum class Ending { Exits, Killed };
  struct Reply {
    std::string output;
    int exitCode = 0;
    Ending ending = Ending::Exits;
    std::string chatter = "Gtk-WARNING: dialog chatter";  // on standard error
  };

  void install(const std::string& name, const Reply& reply) {
    writeText(dir_.file(name + ".answer"), reply.output);
    const std::string ending =
        reply.ending == Ending::Killed ? "kill -KILL $$\n" : "exit " + std::to_string(reply.exitCode) + "\n";
    const std::string log = dir_.file(name);
    writeText(log,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" +
                  log +
                  ".args'\n"
                  "printf '%s' \"${LC_ALL-unset}\" > '" +
                  log +
                  ".lc_all'\n"
                  "/bin/sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '" +
                  log +
                  ".sigign'\n"
                  "/bin/cat > '" +
                  log +
                  ".stdin'\n"
                  "echo '" +
                  reply.chatter +
                  "' >&2\n"
                  "/bin/cat '" +
                  log + ".answer'\n" + ending);
    ::chmod(log.c_str(), 0755);
  }

  bool ran(const std::string& name) const { return fileExists(dir_.file(name + ".args")); }
  std::vector<std::string> arguments(const std::string& name) const {
    std::vector<std::string> lines;
    std::string text = contentsOf(dir_.file(name + ".args"));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  std::string lcAll(const std::string& name) const { return contentsOf(dir_.file(name + ".lc_all")); }
  std::string input(const std::string& name) const { return contentsOf(dir_.file(name + ".stdin")); }
  // Whether the stand-in started with `signal` ignored.
  bool ignored(const std::string& name, int signal) const {
    const unsigned long long mask = std::stoull(contentsOf(dir_.file(name + ".sigign")), nullptr, 16);
    return ((mask >> (signal - 1)) & 1U) != 0;
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

class FolderDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "no socket for a stand-in display";
    pictures_ = work_.file("pictures");
    ::mkdir(pictures_.c_str(), 0755);
    writeTestPictures(pictures_);
  }

  // Runs the tool from the work folder as a desktop menu starts it (standard input on
  // /dev/null) in a session whose display answers, with only the stand-ins to search
  // for programs.
  ToolRun onDesktop(std::vector<std::pair<std::string, std::string>> environment = {}) {
    ToolRun run;
    run.workingDir = work_.path();
    run.inputKind = testing::InputKind::DevNull;
    run.environment = {{"DISPLAY", display_.name()}, {"PATH", fakes_.path()}};
    run.unset = {"XDG_CURRENT_DESKTOP"};
    for (auto& setting : environment) run.environment.push_back(setting);
    return run;
  }
  ToolResult runOnDesktop(std::vector<std::pair<std::string, std::string>> environment = {}) {
    return runTool(onDesktop(std::move(environment)));
  }

  testing::StandInXDisplay display_;
  TempDir work_;
  std::string pictures_;
  FakeDialogs fakes_;
};

TEST_F(FolderDialog, ZenityChoiceConvertsThatFolder) {
  fakes_.install("zenity", {pictures_ + "\n", 0});
  const ToolResult result = runOnDesktop();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
  EXPECT_EQ(result.err, "");  // the dialog's chatter stays off the console
  expectBmpsOfTestPictures(pictures_);
  EXPECT_EQ(fakes_.input("zenity"), "");  // the console's input is not the dialog's
}

TEST_F(FolderDialog, ZenityArgumentsAskForAFolderInTheCurrentOne) {
  fakes_.install("zenity", {"", 1});
  runOnDesktop();
  const std::vector<std::string> expected = {"--file-selection", "--directory", "--title=" + kTitleUtf8,
                                             "--filename=" + work_.path() + "/"};
  EXPECT_EQ(fakes_.arguments("zenity"), expected);
}

TEST_F(FolderDialog, KdialogArgumentsAskForAFolderInTheCurrentOne) {
  fakes_.install("kdialog", {"", 1});
  runOnDesktop({{"XDG_CURRENT_DESKTOP", "KDE"}});
  const std::vector<std::string> expected = {"--getexistingdirectory", work_.path(), "--title", kTitleUtf8};
  EXPECT_EQ(fakes_.arguments("kdialog"), expected);
}

TEST_F(FolderDialog, AStartFolderWithBlanksIsOneArgument) {
  const std::string spaced = work_.file("a folder; with $(blanks)");
  ::mkdir(spaced.c_str(), 0755);
  fakes_.install("zenity", {"", 1});
  ToolRun run;
  run.workingDir = spaced;
  run.inputKind = testing::InputKind::DevNull;
  run.environment = {{"DISPLAY", display_.name()}, {"PATH", fakes_.path()}};
  run.unset = {"XDG_CURRENT_DESKTOP"};
  runTool(run);
  ASSERT_EQ(fakes_.arguments("zenity").size(), 4u);
  EXPECT_EQ(fakes_.arguments("zenity")[3], "--filename=" + spaced + "/");
}

// The tool ignores SIGPIPE and SIGXFSZ for itself; the dialog is an ordinary program
// and must die of a closed pipe or a file size limit as any other does. A SIGCHLD
// the tool was started with ignored is not passed on either: a toolkit that waits
// for its own children needs it.
TEST_F(FolderDialog, DialogStartsWithTheUsualSignals) {
  fakes_.install("zenity", {"", 1});
  ToolRun run = onDesktop();
  run.ignoredSignals = {SIGCHLD};
  runTool(run);
  ASSERT_TRUE(fakes_.ran("zenity"));
  for (const int signal : {SIGPIPE, SIGXFSZ, SIGCHLD}) {
    SCOPED_TRACE(signal);
    EXPECT_FALSE(fakes_.ignored("zenity", signal));
  }
}

// Started with SIGCHLD ignored (some parents leave it so), the tool still learns how
// its dialog ended: the kernel would otherwise reap it unseen and its answer be lost.
TEST_F(FolderDialog, AnswerCountsWhenStartedWithChildSignalsIgnored) {
  struct Case {
    const char* label;
    FakeDialogs::Reply reply;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"choice", {pictures_ + "\n", 0}, expectedRunOutputUtf8(pictures_)},
      {"cancel", {"", 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::removeTree(pictures_ + "/out");
    fakes_.install("zenity", c.reply);
    ToolRun run = onDesktop();
    run.ignoredSignals = {SIGCHLD};
    const ToolResult result = runTool(run);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(folderExists(pictures_ + "/out"), !c.out.empty());
  }
}

// The dialog program is looked for along PATH as a shell looks for a command: the first
// executable file of that name, an empty entry standing for the current folder.
TEST_F(FolderDialog, DialogIsTheFirstExecutableFileOfItsNameOnThePath) {
  fakes_.install("zenity", {pictures_ + "\n", 0});
  const TempDir notExecutable;
  writeText(notExecutable.file("zenity"), "#!/bin/sh\nexit 0\n");
  ::chmod(notExecutable.file("zenity").c_str(), 0644);
  const TempDir folderOfThatName;
  ::mkdir(folderOfThatName.file("zenity").c_str(), 0755);
  struct Case {
    const char* label;
    std::string workingDir;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"a file that may not be run comes first", work_.path(), notExecutable.path() + ":" + fakes_.path()},
      {"a folder of that name comes first", work_.path(), folderOfThatName.path() + ":" + fakes_.path()},
      {"an empty entry for the current folder", fakes_.path(), notExecutable.path() + ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::removeTree(pictures_ + "/out");
    ToolRun run;
    run.workingDir = c.workingDir;
    run.inputKind = testing::InputKind::DevNull;
    run.environment = {{"DISPLAY", display_.name()}, {"PATH", c.path}};
    run.unset = {"XDG_CURRENT_DESKTOP"};
    const ToolResult result = runTool(run);
    EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
    expectBmpsOfTestPictures(pictures_);
  }
}

// The title is always UTF-8, and the dialog gets a UTF-8 locale only where the
// user's is not one.
struct LocaleCase {
  const char* name;
  const char* userLocale;
  const char* dialogLcAll;
};

class DialogLocale : public FolderDialog, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(DialogLocale, TitleIsUtf8AndLocaleCanReadIt) {
  MASKPAIR_REQUIRE_LOCALE(GetParam().userLocale);
  fakes_.install("zenity", {"", 1});
  runOnDesktop({{"LC_ALL", GetParam().userLocale}});
  ASSERT_TRUE(fakes_.ran("zenity"));
  EXPECT_EQ(fakes_.arguments("zenity").at(2), "--title=" + kTitleUtf8);
  EXPECT_EQ(fakes_.lcAll("zenity"), GetParam().dialogLcAll);
}

INSTANTIATE_TEST_SUITE_P(Locales, DialogLocale,
                         ::testing::Values(LocaleCase{"CUtf8", "C.UTF-8", "C.UTF-8"},
                                           LocaleCase{"JapaneseUtf8", "ja_JP.UTF-8", "ja_JP.UTF-8"},
                                           LocaleCase{"C", "C", "C.UTF-8"},
                                           LocaleCase{"Posix", "POSIX", "C.UTF-8"},
                                           LocaleCase{"ShiftJis", "ja_JP.SJIS", "C.UTF-8"}),
                         testing::NamedAfterCase());

// Which program is asked, by desktop and by what is installed.
enum class Installed { Zenity, Kdialog, Both };

struct ProgramCase {
  const char* name;
  const char* desktop;  // XDG_CURRENT_DESKTOP, "" for unset
  Installed installed;
  const char* expected;  // the program that runs
};

class DialogProgramChoice : public FolderDialog, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(DialogProgramChoice, RunsTheExpectedProgram) {
  const ProgramCase& c = GetParam();
  if (c.installed != Installed::Kdialog) fakes_.install("zenity", {"", 1});
  if (c.installed != Installed::Zenity) fakes_.install("kdialog", {"", 1});
  std::vector<std::pair<std::string, std::string>> environment;
  if (*c.desktop != '\0') environment.push_back({"XDG_CURRENT_DESKTOP", c.desktop});
  const ToolResult result = runOnDesktop(environment);
  EXPECT_EQ(result.out, "");
  const std::string other = std::string(c.expected) == "zenity" ? "kdialog" : "zenity";
  EXPECT_TRUE(fakes_.ran(c.expected));
  EXPECT_FALSE(fakes_.ran(other));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DialogProgramChoice,
    ::testing::Values(ProgramCase{"NoDesktopBoth", "", Installed::Both, "zenity"},
                      ProgramCase{"GnomeBoth", "ubuntu:GNOME", Installed::Both, "zenity"},
                      ProgramCase{"KdeBoth", "KDE", Installed::Both, "kdialog"},
                      ProgramCase{"KdeInAListBoth", "X-Generic:kde", Installed::Both, "kdialog"},
                      ProgramCase{"KdeOnlyZenity", "KDE", Installed::Zenity, "zenity"},
                      ProgramCase{"GnomeOnlyKdialog", "GNOME", Installed::Kdialog, "kdialog"},
                      ProgramCase{"NotQuiteKde", "KDEish", Installed::Both, "zenity"}),
    testing::NamedAfterCase());

// What each answer of the dialog makes of the run.
enum class Expect { Converts, SilentEnd, PathError };

struct AnswerCase {
  const char* name;
  const char* program;
  std::string output;  // "@" stands for the pictures folder
  int exitCode;
  FakeDialogs::Ending ending;
  Expect expect;
};

constexpr FakeDialogs::Ending kExits = FakeDialogs::Ending::Exits;
constexpr FakeDialogs::Ending kKilled = FakeDialogs::Ending::Killed;

class DialogAnswers : public FolderDialog, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DialogAnswers, EndTheRunAsTheyShould) {
  const AnswerCase& c = GetParam();
  std::string output = c.output;
  if (std::size_t at = output.find('@'); at != std::string::npos) output.replace(at, 1, pictures_);
  // A folder named like zenity's placeholder must not be taken for the answer.
  ::mkdir(work_.file("(null)").c_str(), 0755);
  fakes_.install(c.program, {output, c.exitCode, c.ending});
  const ToolResult result =
      runOnDesktop(std::string(c.program) == "kdialog"
                       ? std::vector<std::pair<std::string, std::string>>{{"XDG_CURRENT_DESKTOP", "KDE"}}
                       : std::vector<std::pair<std::string, std::string>>{});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  switch (c.expect) {
    case Expect::Converts:
      EXPECT_EQ(result.out, expectedRunOutputUtf8(pictures_));
      expectBmpsOfTestPictures(pictures_);
      break;
    case Expect::SilentEnd:
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(folderExists(pictures_ + "/out"));
      break;
    case Expect::PathError:
      EXPECT_EQ(result.out, expectedPathErrorUtf8());
      EXPECT_FALSE(folderExists(pictures_ + "/out"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DialogAnswers,
    ::testing::Values(
        AnswerCase{"ZenityChoice", "zenity", "@\n", 0, kExits, Expect::Converts},
        AnswerCase{"ZenityChoiceWithoutNewline", "zenity", "@", 0, kExits, Expect::Converts},
        AnswerCase{"ZenityChoiceWithSlash", "zenity", "@/\n", 0, kExits, Expect::Converts},
        AnswerCase{"ZenityCancel", "zenity", "", 1, kExits, Expect::SilentEnd},
        AnswerCase{"ZenityRefusedTitle", "zenity", "", 255, kExits, Expect::PathError},
        // A dialog that fails has not chosen, whatever it printed before failing.
        AnswerCase{"ZenityFailsAfterPrintingAFolder", "zenity", "@\n", 255, kExits, Expect::PathError},
        AnswerCase{"ZenityUnshowableName", "zenity", "(null)\n", 0, kExits, Expect::PathError},
        AnswerCase{"ZenityMissingFolder", "zenity", "@/gone\n", 0, kExits, Expect::PathError},
        AnswerCase{"ZenityAFileNotAFolder", "zenity", "@/opaque.png\n", 0, kExits, Expect::PathError},
        AnswerCase{"ZenityEmptyChoice", "zenity", "", 0, kExits, Expect::PathError},
        AnswerCase{"ZenityTwoLines", "zenity", "@\n@\n", 0, kExits, Expect::PathError},
        AnswerCase{"ZenityCrash", "zenity", "@\n", 0, kKilled, Expect::PathError},
        AnswerCase{"KdialogChoice", "kdialog", "@\n", 0, kExits, Expect::Converts},
        AnswerCase{"KdialogCancel", "kdialog", "", 1, kExits, Expect::SilentEnd},
        // Exit status 1 is the cancel, whatever else came on standard output.
        AnswerCase{"KdialogCancelAfterPrintingAFolder", "kdialog", "@\n", 1, kExits, Expect::SilentEnd},
        AnswerCase{"KdialogNoDisplay", "kdialog", "", 134, kExits, Expect::PathError},
        AnswerCase{"KdialogMissingFolder", "kdialog", "/no/such/folder\n", 0, kExits, Expect::PathError}),
    testing::NamedAfterCase());

// When the dialog is asked at all: only on a desktop whose display answers, with a
// dialog program there, and when no script is talking on standard input. Otherwise
// the folder is read from standard input.
enum class Session {
  None,                         // neither DISPLAY nor WAYLAND_DISPLAY
  EmptyVariables,               // both set, but empty
  X11,                          // DISPLAY names the stand-in display
  Wayland,                      // WAYLAND_DISPLAY names the stand-in socket in XDG_RUNTIME_DIR
  DeadX11,                      // DISPLAY=:<n> where no server listens
  DeadX11OverTcp,               // DISPLAY=localhost:<n> where no server listens
  DeadLocalX11,                 // DISPLAY=unix:<n>: the local sockets only, and nobody there
  DeadWayland,                  // WAYLAND_DISPLAY names a socket that is not there
  WaylandWithoutRuntimeFolder,  // a relative WAYLAND_DISPLAY and no XDG_RUNTIME_DIR
  DeadX11LiveWayland,           // either one that answers will do
  MalformedX11,                 // DISPLAY is no name of a display at all
};
enum class Asked { Dialog, Console };

struct SessionCase {
  const char* name;
  Session session;
  testing::InputKind input;
  Installed dialogs;  // Installed::Kdialog: no zenity, and only zenity would be asked
  Asked asked;
};

class WhereTheFolderIsAsked : public FolderDialog, public ::testing::WithParamInterface<SessionCase> {
 protected:
  testing::StandInWaylandDisplay wayland_;
};

TEST_P(WhereTheFolderIsAsked, DialogOnlyOnAnAnsweringDesktopWithoutAScript) {
  const SessionCase& c = GetParam();
  ASSERT_TRUE(wayland_.listening());
  if (c.dialogs != Installed::Kdialog) fakes_.install("zenity", {"", 1});  // a dialog cancels
  const int dead = testing::unservedXDisplayNumber();
  ASSERT_GE(dead, 0);
  ToolRun run;
  run.workingDir = work_.path();
  run.input = pictures_ + "\n";
  run.inputKind = c.input;
  run.environment = {{"PATH", fakes_.path()}};
  run.unset = {"XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR"};
  auto set = [&run](const char* name, const std::string& value) { run.environment.push_back({name, value}); };
  switch (c.session) {
    case Session::None: break;
    case Session::EmptyVariables: set("DISPLAY", ""), set("WAYLAND_DISPLAY", ""); break;
    case Session::X11: set("DISPLAY", display_.name()); break;
    case Session::Wayland:
      set("WAYLAND_DISPLAY", wayland_.name()), set("XDG_RUNTIME_DIR", wayland_.runtimeFolder());
      break;
    case Session::DeadX11: set("DISPLAY", ":" + std::to_string(dead)); break;
    case Session::DeadX11OverTcp: set("DISPLAY", "localhost:" + std::to_string(dead) + ".0"); break;
    case Session::DeadLocalX11: set("DISPLAY", "unix:" + std::to_string(dead)); break;
    case Session::DeadWayland:
      set("WAYLAND_DISPLAY", "wayland-gone"), set("XDG_RUNTIME_DIR", wayland_.runtimeFolder());
      break;
    case Session::WaylandWithoutRuntimeFolder: set("WAYLAND_DISPLAY", wayland_.name()); break;
    case Session::DeadX11LiveWayland:
      set("DISPLAY", ":" + std::to_string(dead)), set("WAYLAND_DISPLAY", wayland_.name()),
          set("XDG_RUNTIME_DIR", wayland_.runtimeFolder());
      break;
    case Session::MalformedX11: set("DISPLAY", "garbage"); break;
  }
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(fakes_.ran("zenity"), c.asked == Asked::Dialog);
  const bool folderOnInput = c.input == testing::InputKind::Pipe || c.input == testing::InputKind::Socket ||
                             c.input == testing::InputKind::RegularFile;
  // The stand-in dialog cancels, and so does the end of an empty standard input.
  EXPECT_EQ(result.out, c.asked == Asked::Console && folderOnInput ? expectedRunOutputUtf8(pictures_) : "");
}

constexpr testing::InputKind kScript = testing::InputKind::Pipe;
constexpr testing::InputKind kScriptFile = testing::InputKind::RegularFile;
constexpr testing::InputKind kScriptSocket = testing::InputKind::Socket;
constexpr testing::InputKind kMenu = testing::InputKind::DevNull;
constexpr testing::InputKind kNoInput = testing::InputKind::Closed;

INSTANTIATE_TEST_SUITE_P(
    Sessions, WhereTheFolderIsAsked,
    ::testing::Values(
        SessionCase{"NoDisplay", Session::None, kScript, Installed::Zenity, Asked::Console},
        SessionCase{"EmptyDisplayVariables", Session::EmptyVariables, kMenu, Installed::Zenity,
                    Asked::Console},
        SessionCase{"DisplayWithoutDialog", Session::X11, kMenu, Installed::Kdialog, Asked::Console},
        SessionCase{"X11FromAMenu", Session::X11, kMenu, Installed::Zenity, Asked::Dialog},
        SessionCase{"X11WithoutInput", Session::X11, kNoInput, Installed::Zenity, Asked::Dialog},
        SessionCase{"WaylandFromAMenu", Session::Wayland, kMenu, Installed::Zenity, Asked::Dialog},
        SessionCase{"X11ScriptOnAPipe", Session::X11, kScript, Installed::Zenity, Asked::Console},
        SessionCase{"X11ScriptFromAFile", Session::X11, kScriptFile, Installed::Zenity, Asked::Console},
        SessionCase{"X11ScriptOnASocket", Session::X11, kScriptSocket, Installed::Zenity, Asked::Console},
        SessionCase{"WaylandScriptOnAPipe", Session::Wayland, kScript, Installed::Zenity, Asked::Console},
        SessionCase{"DeadX11", Session::DeadX11, kMenu, Installed::Zenity, Asked::Console},
        SessionCase{"DeadX11OverTcp", Session::DeadX11OverTcp, kMenu, Installed::Zenity, Asked::Console},
        SessionCase{"DeadLocalX11", Session::DeadLocalX11, kMenu, Installed::Zenity, Asked::Console},
        SessionCase{"DeadWayland", Session::DeadWayland, kMenu, Installed::Zenity, Asked::Console},
        SessionCase{"WaylandWithoutRuntimeFolder", Session::WaylandWithoutRuntimeFolder, kMenu,
                    Installed::Zenity, Asked::Console},
        SessionCase{"DeadX11LiveWayland", Session::DeadX11LiveWayland, kMenu, Installed::Zenity,
                    Asked::Dialog},
        SessionCase{"MalformedX11", Session::MalformedX11, kMenu, Installed::Zenity, Asked::Console}),
    testing::NamedAfterCase());

// At a terminal, as a person at an ssh login or in a terminal window meets the tool.
class FolderDialogAtATerminal : public FolderDialog {
 protected:
  testing::TerminalRun atTerminal(const std::string& display) {
    testing::TerminalRun run;
    run.workingDir = work_.path();
    run.environment = {{"DISPLAY", display}, {"PATH", fakes_.path()}};
    return run;
  }
};

// A display that cannot show a dialog: nobody serves it, or its socket is held by
// somebody who never takes the connection or never answers on it (each way and
// place of it is a row of the probe's own table, with a short patience). A dialog started
// there would fail like a cancel or hang, or the check itself would hang before any
// prompt; the person at the terminal is asked instead, soon, and no dialog is started.
enum class Unreachable { NobodyServes, AbstractSocket, SocketFile, Tcp, Wayland };

struct UnreachableCase {
  const char* name;
  Unreachable display;
  testing::Answering answering = testing::Answering::Stalls;
};

class UnreachableDisplay : public FolderDialogAtATerminal,
                           public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableDisplay, AsksOnTheConsole) {
  fakes_.install("zenity", {"", 1});  // what a dialog there would do: fail like a cancel
  using testing::Answering;
  using testing::XListening;
  std::optional<testing::StandInXDisplay> x;
  std::optional<testing::StandInWaylandDisplay> wayland;
  testing::TerminalRun run = atTerminal("");
  switch (GetParam().display) {
    case Unreachable::NobodyServes: {
      const int dead = testing::unservedXDisplayNumber();
      ASSERT_GE(dead, 0);
      run = atTerminal(":" + std::to_string(dead));
      break;
    }
    case Unreachable::AbstractSocket: x.emplace(XListening::AbstractSocket, GetParam().answering); break;
    case Unreachable::SocketFile: x.emplace(XListening::SocketFile, GetParam().answering); break;
    case Unreachable::Tcp: x.emplace(XListening::Tcp, GetParam().answering); break;
    case Unreachable::Wayland:
      wayland.emplace(GetParam().answering);
      ASSERT_TRUE(wayland->listening());
      run.environment = {{"WAYLAND_DISPLAY", wayland->name()},
                         {"XDG_RUNTIME_DIR", wayland->runtimeFolder()},
                         {"PATH", fakes_.path()}};
      break;
  }
  if (x) {
    ASSERT_FALSE(x->name().empty());
    run = atTerminal(GetParam().display == Unreachable::Tcp ? "localhost" + x->name() : x->name());
  }
  testing::TerminalSession session;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kBrowserTitle))) << session.screen();
  session.type(pictures_ + "\n");
  ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kPausePrompt))) << session.screen();
  session.type(" ");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_FALSE(fakes_.ran("zenity"));
  EXPECT_EQ(session.out(), expectedRunOutputUtf8(pictures_));
  expectBmpsOfTestPictures(pictures_);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, UnreachableDisplay,
    ::testing::Values(UnreachableCase{"NobodyServes", Unreachable::NobodyServes},
                      UnreachableCase{"StalledAbstractSocket", Unreachable::AbstractSocket},
                      UnreachableCase{"SilentWayland", Unreachable::Wayland, testing::Answering::Silent}),
    testing::NamedAfterCase());

// A display whose server answers, yet refuses this user (no X cookie after su, say):
// zenity cannot open it and exits with 1 as for a cancel, but tells why on standard
// error. That is asked on the console; a real cancel stays silent.
struct RefusedDisplayCase {
  const char* name;
  std::string chatter;
  bool asksOnTheConsole;
};

class DialogThatExitsWithOne : public FolderDialogAtATerminal,
                               public ::testing::WithParamInterface<RefusedDisplayCase> {};

TEST_P(DialogThatExitsWithOne, AsksOnTheConsoleOnlyWhenItCouldNotBeShown) {
  const RefusedDisplayCase& c = GetParam();
  fakes_.install("zenity", {"", 1, FakeDialogs::Ending::Exits, c.chatter});
  testing::TerminalSession session;
  ASSERT_TRUE(session.start(atTerminal(display_.name())));
  if (c.asksOnTheConsole) {
    ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kBrowserTitle))) << session.screen();
    session.type(pictures_ + "\n");
    ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kPausePrompt))) << session.screen();
    session.type(" ");
  }
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(fakes_.ran("zenity"));
  EXPECT_EQ(session.out(), c.asksOnTheConsole ? expectedRunOutputUtf8(pictures_) : "");
  EXPECT_EQ(folderExists(pictures_ + "/out"), c.asksOnTheConsole);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DialogThatExitsWithOne,
    ::testing::Values(RefusedDisplayCase{"Cancel", "Gtk-WARNING: dialog chatter", false},
                      RefusedDisplayCase{
                          "DisplayRefused",
                          "Authorization required, but no authorization protocol specified\n"
                          "(zenity:4242): Gtk-WARNING **: 07:20:43.437: cannot open display: :0",
                          true}),
    testing::NamedAfterCase());

TEST_F(FolderDialogAtATerminal, DialogNeitherReadsTheTerminalNorWritesToIt) {
  // The stand-in reads its standard input to the end: given the terminal, it would
  // wait there for ever, and take what the person types.
  fakes_.install("zenity", {pictures_ + "\n", 0});
  testing::TerminalSession session;
  ASSERT_TRUE(session.start(atTerminal(display_.name())));
  ASSERT_TRUE(session.waitForScreen(std::string(testing::japanese::kPausePrompt))) << session.screen();
  session.type(" ");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(fakes_.ran("zenity"));
  EXPECT_EQ(fakes_.input("zenity"), "");
  EXPECT_EQ(session.screen().find("dialog chatter"), std::string::npos) << session.screen();
  EXPECT_EQ(session.out(), expectedRunOutputUtf8(pictures_));
  expectBmpsOfTestPictures(pictures_);
}

}  // namespace
}  // namespace maskpair
