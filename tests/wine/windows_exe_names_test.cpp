// Names as the file system spells them, on the ANSI code pages whose best-fit
// look-alikes differ: 932 (¥ is a backslash), 1252 (＼), 949 (₩); a path beyond
// MAX_PATH; a listed name that holds a backslash.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/hostile_names.h"
#include "tests/support/locales.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/tool_text.h"
#include "tests/wine/windows_exe_fixture.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {
namespace {

namespace cause = messages::cause;

// Where the shell finds the desktop folder, the top of its folder browser.
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

struct CodePage {
  const char* lang;
  const char* name;  // for the test's name
};

const CodePage kCodePages[] = {{"ja_JP.UTF-8", "cp932"}, {"en_US.UTF-8", "cp1252"}, {"ko_KR.UTF-8", "cp949"}};

void PrintTo(const CodePage& codePage, std::ostream* out) {
  *out << codePage.lang;
}

std::vector<std::string> allNames() {
  std::vector<std::string> names = t::hostileNames();
  names.insert(names.end(), t::mixedScriptNames().begin(), t::mixedScriptNames().end());
  return names;
}

class WindowsExeOnCodePage : public WindowsExe, public ::testing::WithParamInterface<CodePage> {
 protected:
  void SetUp() override {
    WindowsExe::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MASKPAIR_REQUIRE_LOCALE(GetParam().lang);
  }
};

TEST_P(WindowsExeOnCodePage, EveryNameConvertsInsideTheChosenFolderAndNothingLeadsOutOfIt) {
  const std::string folder = newFolder("pictures");
  const Tree expected = writePictures(folder, allNames());
  // Where the look-alikes lead: the folder above the desktop, the drive's top.
  const std::string user = desktop->prefix.userFolder();
  const std::string drive = user.substr(0, user.rfind("/users/"));
  t::writeBytes(user + "/parent.png", t::encodePng(t::rgbaPicture(1, 1, {{1, 2, 3, 4}})));
  const std::vector<std::string> userBefore = t::listFolder(user);
  const std::vector<std::string> driveBefore = t::listFolder(drive);

  const WineResult result =
      runThroughBrowser(windowsExe(), folder, "Return", "", {{"LANG", GetParam().lang}});
  const std::vector<std::string> userAfter = t::listFolder(user);
  ::unlink((user + "/parent.png").c_str());

  EXPECT_EQ(result.exitStatus, 0);
  const std::string output = expectedOutput(desktop->prefix.windowsDesktop(), 0);
  EXPECT_EQ(result.out.substr(0, output.size()), output);  // then the pause, in the locale's language
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
  EXPECT_EQ(userAfter, userBefore);
  EXPECT_EQ(t::listFolder(drive), driveBefore);
}

TEST_P(WindowsExeOnCodePage, TheBrowsersTitleReadsInJapanese) {
  const std::string folder = newFolder("pictures");
  std::string shown;
  const WineResult result = runThroughBrowser(
      windowsExe(), folder, "Escape", "", {{"LANG", GetParam().lang}}, [&](const std::string&) {
        const std::string io = newFolder("probe-io");
        t::WineProcess probe = desktop->prefix.start(windowsBuildDir() + "/tests/window_text_probe.exe", io,
                                                     "", io, {{"LANG", GetParam().lang}});
        shown = probe.finish(60).out;
      });
  EXPECT_EQ(result.exitStatus, 0);
  const std::vector<std::string> texts = t::linesOf(shown);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "変換するフォルダの選択"), texts.end()) << shown;
}

TEST_P(WindowsExeOnCodePage, TheChosenFolderIsConvertedNotTheOneItsNameLooksLike) {
  // The desktop folder's parent holds the chosen folder and the folder a best fit
  // makes of its name (é as e on 932 and 949, Ω as O on 1252).
  const std::string lookAlike = std::string(GetParam().name) == "cp1252" ? "Omega" : "cafe";
  const std::string chosenName = lookAlike == "Omega" ? "\u03a9mega" : "caf\u00e9";
  const std::string parent = newFolder("parent");
  const Tree chosen = writePictures(newFolder("parent/" + chosenName), {"chosen.png"});
  ASSERT_EQ(::mkdir((parent + "/" + lookAlike).c_str(), 0755), 0);
  t::writeBytes(parent + "/" + lookAlike + "/decoy.png", t::encodePng(t::rgbaPicture(2, 1, pixelsOf(1))));
  const Tree decoy = treeOf(parent + "/" + lookAlike);
  const std::string windowsPath = desktop->prefix.windowsDesktop() + "\\" + chosenName;
  ASSERT_TRUE(desktop->prefix.setUserRegistryString(kShellFolders, "Desktop", windowsPath));

  const WineResult result =
      runThroughBrowser(windowsExe(), parent, "Return", "", {{"LANG", GetParam().lang}});
  EXPECT_TRUE(
      desktop->prefix.setUserRegistryString(kShellFolders, "Desktop", desktop->prefix.windowsDesktop()));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(parent + "/" + chosenName), chosen), kNoDifference);
  EXPECT_EQ(t::differingEntries(treeOf(parent + "/" + lookAlike), decoy), kNoDifference);
}

INSTANTIATE_TEST_SUITE_P(AnsiCodePages, WindowsExeOnCodePage, ::testing::ValuesIn(kCodePages),
                         t::NamedAfterCase());

TEST_F(WindowsExe, AChosenPathLongerThanMaxPathIsTakenWhole) {
  MASKPAIR_REQUIRE_LOCALE("en_US.UTF-8");
  // C:\users\<user>\Desktop\deep\a…\b…\c…\d…: more than 259 characters, and beside
  // the last folder the one that the path cut to 259 characters would name.
  const std::string a(60, 'a'), b(60, 'b'), c(60, 'c'), d = std::string(59, 'd') + "e";
  const std::string windowsPath =
      desktop->prefix.windowsDesktop() + "\\deep\\" + a + "\\" + b + "\\" + c + "\\" + d;
  ASSERT_GT(windowsPath.size(), 259u);
  const std::string cut = windowsPath.substr(windowsPath.rfind('\\') + 1, 259 - windowsPath.rfind('\\') - 1);
  const std::string folder = newFolder("long");
  const std::string above = folder + "/deep/" + a + "/" + b + "/" + c;
  t::ToolRun quiet;
  ASSERT_EQ(t::runProgram({"mkdir", "-p", above + "/" + d, above + "/" + cut}, quiet).exitStatus, 0);
  const Tree chosen = writePictures(above + "/" + d, {"deep.png"});
  t::writeBytes(above + "/" + cut + "/decoy.png", t::encodePng(t::rgbaPicture(2, 1, pixelsOf(1))));
  const Tree decoy = treeOf(above + "/" + cut);

  // Shift+Tab takes the focus from OK to the tree, where the desktop is chosen.
  // Typing a name selects the item it begins; Right opens an item and then goes to
  // its first child.
  const auto chooseTheDeepFolder = [&](const std::string& window) {
    const t::ToolRun keys = xdotoolRun();
    ::usleep(1000000);  // until it takes keys
    t::runProgram({"xdotool", "windowfocus", "--sync", window, "key", "shift+Tab", "sleep", "0.3", "type",
                   "--delay", "30", "deep"},
                  keys);
    // Each of a, b and c has one folder in it; c's two begin alike, and the whole
    // name of d (under the tree's limit for a typed name) tells them apart.
    t::runProgram({"xdotool", "sleep", "0.3",     "key",   "--delay", "200",   "Right",
                   "Right",   "Right", "Right",   "Right", "Right",   "Right", "sleep",
                   "2.5",     "type",  "--delay", "10",    d,         "sleep", "0.5"},
                  keys);
  };
  const WineResult result =
      runThroughBrowser(windowsExe(), folder, "Return", "", {{"LANG", "en_US.UTF-8"}}, chooseTheDeepFolder);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string output = expectedOutput(windowsPath, 0);
  EXPECT_EQ(result.out.substr(0, output.size()), output);
  EXPECT_EQ(result.err, "");
  Tree expected = chosen;
  EXPECT_EQ(t::differingEntries(treeOf(above + "/" + d), expected), kNoDifference);
  EXPECT_EQ(t::differingEntries(treeOf(above + "/" + cut), decoy), kNoDifference);
}

// A listed name holding a backslash (wine's drive Z: shows Unix names as they are) is
// no name of the folder: refused, and never joined into a path that leads into the
// subfolder whose name it begins with.
TEST_F(WindowsExe, AListedNameHoldingABackslashIsRefusedNotFollowed) {
  const std::string folder = newFolder("pictures");
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
  writePictures(folder + "/sub", {"inner.png"});
  t::writeText(folder + "/sub\\inner.png", "a text file\n");
  const Tree before = treeOf(folder + "/sub");
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {onDriveZ(folder)});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, sjisCauseLine("sub\\inner.png", messages::cause::kCannotOpen) + "\n");
  EXPECT_EQ(t::differingEntries(treeOf(folder + "/sub"), before), kNoDifference);
  EXPECT_FALSE(t::fileExists(folder + "/out/sub"));
}

}  // namespace
}  // namespace maskpair::windows_exe
