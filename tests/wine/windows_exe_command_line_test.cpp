// The command line as Windows hands it over: a folder dropped on the program, paths
// on a file server, the version, and the pause only where the console is the
// program's own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/locales.h"
#include "tests/support/monotonic_clock.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/wine/windows_exe_fixture.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {
namespace {

namespace cause = messages::cause;

// A drop gives the folder's path as the first argument, in UTF-16: a name outside
// the ANSI code page (Korean under 1252) arrives whole and converts, with no browser.
TEST_F(WindowsExe, AFolderDroppedOnTheProgramConvertsWhateverItsName) {
  MASKPAIR_REQUIRE_LOCALE("en_US.UTF-8");
  const std::string folder =
      newFolder("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xea\xb7\xb8\xeb\xa6\xbc");  // 한국어 그림
  const Tree expected = writePictures(folder, {"a.png", "\xea\xb7\xb8.png"});
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"),
                                              {{"LANG", "en_US.UTF-8"}}, {onDriveZ(folder), "missing"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1) << "the missing path must show in the status";
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
  EXPECT_FALSE(browserOpen());
  // A pipe is no console: the folder's name as code page 1252 shows it, '?' for each
  // character it lacks.
  const std::string shown = onDriveZ(work_.path()) + "\\??? ??";
  EXPECT_EQ(result.out, expectedOutput(shown, 0));
  EXPECT_EQ(result.err, sjisCauseLine("missing", messages::cause::kPathNotFound) + "\n");
}

// A folder and a picture on a file server, named as \\server\share\...: both convert
// into the out\ beside them, through the long form such a path takes (\\?\UNC\...).
TEST_F(WindowsExe, PathsOnAFileServerConvert) {
  const std::string share = newFolder("share");
  const Tree folderExpected = writePictures(newFolder("share/sprites"), {"a.png", "b.png"});
  const Tree singleExpected = writePictures(newFolder("share/single"), {"c.png"});
  t::writeBytes(share + "/single/d.png", t::encodePng(t::rgbaPicture(1, 1, {{1, 2, 3, 4}})));
  Tree withD = singleExpected;
  withD["d.png"] = asString(t::readBytes(share + "/single/d.png"));
  ASSERT_TRUE(desktop->prefix.shareAsFileServer("pictures-host", "share", share));
  const std::string server = "\\\\pictures-host\\share";
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {server + "\\sprites", server + "/single/c.png"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expectedOutput(server + "\\sprites", 0));
  EXPECT_EQ(t::differingEntries(treeOf(share + "/sprites"), folderExpected), kNoDifference);
  EXPECT_EQ(t::differingEntries(treeOf(share + "/single"), withD), kNoDifference);
}

TEST_F(WindowsExe, VersionIsShownWithoutAWindow) {
  t::WineProcess tool =
      desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {}, {"--version"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "maskpair " MASKPAIR_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// Alone on its console, as a double-click or a drop starts it, the program pauses
// before its window would close; started from cmd, whose window stays, it does not.
// (Wine makes the terminal the console of the program it starts; `wine cmd /c` puts
// cmd on it first.)
// Whether the console's screen shows cmd's pause prompt (続けるには, in the Japanese
// locale of the prefix), wine's cursor movements, carriage returns and blanks aside.
bool showsThePausePrompt(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
      continue;
    }
    if (screen[i] != '\r' && screen[i] != ' ') text += screen[i];
  }
  return text.find("\u7d9a\u3051\u308b\u306b\u306f") != std::string::npos;
}

TEST_F(WindowsExe, PausesOnlyOnAConsoleOfItsOwn) {
  const std::string folder = newFolder("pictures");
  writePictures(folder, {"a.png"});
  for (const bool fromCmd : {false, true}) {
    SCOPED_TRACE(fromCmd ? "from cmd" : "alone");
    t::removeTree(folder + "/out");
    Terminal terminal;
    ASSERT_FALSE(terminal.slave().empty()) << "no pseudo-terminal";
    const std::vector<std::string> arguments =
        fromCmd ? std::vector<std::string>{"/c", onDriveZ(windowsExe()), onDriveZ(folder)}
                : std::vector<std::string>{onDriveZ(folder)};
    t::WineProcess tool = desktop->prefix.startOnTerminal(
        fromCmd ? "cmd" : windowsExe(), newFolder(fromCmd ? "cmd" : "alone"), terminal.slave(), arguments);
    // Converted, then either the end or the pause's prompt, however long either takes.
    std::string shown;
    const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
    while (!tool.waitFor(0) && !showsThePausePrompt(shown) && t::nowMs() < deadline) {
      shown += terminal.drain(20);
    }
    bool ended = tool.waitFor(0);
    ASSERT_TRUE(ended || showsThePausePrompt(shown)) << "neither ended nor paused";
    EXPECT_TRUE(t::fileExists(folder + "/out/a.bmp"));
    EXPECT_EQ(ended, fromCmd) << (ended ? "ended without a pause" : "waits for a key");
    if (!ended) {
      terminal.type('x');
      const long long afterKey = t::nowMs() + 1000LL * kToolSeconds;
      while (!(ended = tool.waitFor(0)) && t::nowMs() < afterKey) terminal.drain(20);
      EXPECT_TRUE(ended) << "a key did not end the pause";
    }
    tool.finish(0);
  }
}

// On a console of its own (`start maskpair.exe -h`), the usage and a usage error stay
// until a key is pressed, as a run's last words do: the window would close unread.
TEST_F(WindowsExe, TheUsageAndAUsageErrorWaitOnAConsoleOfItsOwn) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-j", "0", "Z:\\"}}) {
    SCOPED_TRACE(arguments[0]);
    Terminal terminal;
    ASSERT_FALSE(terminal.slave().empty()) << "no pseudo-terminal";
    t::WineProcess tool = desktop->prefix.startOnTerminal(windowsExe(), newFolder("alone" + arguments[0]),
                                                          terminal.slave(), arguments);
    std::string shown;
    const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
    while (!tool.waitFor(0) && !showsThePausePrompt(shown) && t::nowMs() < deadline)
      shown += terminal.drain(20);
    EXPECT_TRUE(showsThePausePrompt(shown)) << "ended without a pause";
    terminal.type('x');
    bool ended = false;
    const long long afterKey = t::nowMs() + 1000LL * kToolSeconds;
    while (!(ended = tool.waitFor(0)) && t::nowMs() < afterKey) terminal.drain(20);
    EXPECT_TRUE(ended) << "a key did not end the pause";
    tool.finish(0);
  }
}

// Started with COMSPEC unset (`set COMSPEC=` in a batch file), the pause runs the
// system's own interpreter, never a cmd.exe that came with the chosen folder, which
// is then the current folder.
TEST_F(WindowsExe, ThePauseNeverRunsAnInterpreterOfTheChosenFolder) {
  const std::string folder = newFolder("downloaded");
  const Tree pictures = writePictures(folder, {"a.png"});
  const std::string planted = windowsBuildDir() + "/tests/planted_interpreter.exe";
  ASSERT_TRUE(t::fileExists(planted)) << planted;
  t::writeBytes(folder + "/cmd.exe", t::readBytes(planted));
  t::writeBytes(folder + "/cmd.com", t::readBytes(planted));
  const std::string script = work_.file("without-comspec.bat");
  t::writeText(script, "@set COMSPEC=\r\n@" + onDriveZ(windowsExe()) + "\r\n");
  ASSERT_TRUE(desktop->prefix.pointDesktopAt(folder));
  // One byte on standard input for the pause, which returns on it.
  t::WineProcess tool = desktop->prefix.start("cmd", newFolder("started-in"), "x", newFolder("io"), {},
                                              {"/c", onDriveZ(script)});
  ASSERT_TRUE(answerBrowser(tool, "Return"));
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(t::fileExists(folder + "/planted-interpreter-ran.txt"))
      << asString(t::readBytes(folder + "/planted-interpreter-ran.txt"));
  const std::string output = expectedOutput(desktop->prefix.windowsDesktop(), 0);
  EXPECT_EQ(result.out.substr(0, output.size()), output);
  // The system's pause prompt follows, in the locale's language.
  EXPECT_GT(result.out.size(), output.size()) << "no pause";
  EXPECT_TRUE(t::fileExists(folder + "/out/a.bmp"));
}

}  // namespace
}  // namespace maskpair::windows_exe
