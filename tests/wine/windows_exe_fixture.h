#pragma once
// What the cases of maskpair.exe under wine share: the display and the wine prefix of
// the test program, the fixture that runs the program through its folder browser and
// runs the Linux build beside it, and the pictures and texts both are compared on.
//
// Each case runs on an X display and in a wine prefix of its own, a copy of the one
// the test run made first (or, run by hand, one made for it); the prefix's desktop
// folder is a link to the case's folder, and Return in the browser takes the
// desktop. Outside CI a missing .exe or program skips the cases; in CI it is a failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {

namespace t = maskpair::testing;
using t::Bytes;
using t::Tree;
using t::treeOf;
using t::WineResult;

// The folder browser is the tool's only window; wine names its X window's class
// after the program. (Its title is wine's own, in the locale's language.)
constexpr char kBrowserWindowClass[] = "^maskpair\\.exe$";

// What wine's cmd writes for "pause" under code page 932, with no line end:
// 続けるには何かキーを押して下さい... (Press any key to continue...)
inline const std::string kWinePausePrompt =
    "\x91\xb1\x82\xaf\x82\xe9\x82\xc9\x82\xcd\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4"
    "\x89\xba\x82\xb3\x82\xa2\x2e\x2e\x2e\x20";

inline const std::vector<std::string> kNoDifference;

constexpr int kToolSeconds = 120;  // a whole run under wine, the browser included

std::string windowsBuildDir();

std::string windowsExe();

// The zip that scripts/build-windows.sh packs, or "" when there is not exactly one.
std::string windowsZip();

std::string buildDir();

std::string asString(const Bytes& bytes);

// The Shift-JIS standard output of a run over `folder` as the tool writes it, with
// one not-a-PNG line for each of `notPngFiles`, before the pause prompt.
std::string expectedOutput(const std::string& folder, int notPngFiles);

std::string replaceAll(std::string text, const std::string& from, const std::string& to);

std::vector<std::string> sortedLines(const std::string& text);

// The lines that name a file and its cause, without those telling what libpng said.
std::vector<std::string> sortedCauseLines(const std::string& text);

std::string sjisCauseLine(const std::string& fileName, std::string_view sjisCause);

// How many of the *.png files in `folder` do not begin with the PNG signature.
int countNotPngFiles(const std::string& folder);

void copyFolder(const std::string& from, const std::string& to);

inline const std::vector<t::Bgra> kGoodPixels = {
    {10, 20, 30, 255}, {0, 0, 0, 0}, {40, 50, 60, 128}, {70, 80, 90, 1}};

Bytes goodPng();

Bytes goodBmp();

// A good output of some earlier run, different from what any file here would give.
Bytes olderBmp();

// A picture of its own for each index, so that a file read or written in place of
// another shows.
std::vector<t::Bgra> pixelsOf(std::size_t index);

std::string bmpNameOf(const std::string& pngName);

// Writes each name as a PNG of its own picture into `folder`; returns the tree the
// tool is to leave: the pictures and, in out/, the bitmap of each.
Tree writePictures(const std::string& folder, const std::vector<std::string>& names);

// `path` on this side as Windows programs see it: on wine's drive Z:.
std::string onDriveZ(const std::string& path);

// A pseudo-terminal, whose slave wine makes the program's console. What the program
// shows on it is read off the master and dropped, so that it never waits for a reader.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_ = name;
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& slave() const { return slave_; }
  // Reads what the program showed for up to `milliseconds`, and gives it.
  std::string drain(int milliseconds) const {
    pollfd shown{master_, POLLIN, 0};
    char buffer[4096];
    if (::poll(&shown, 1, milliseconds) > 0 && (shown.revents & POLLIN) != 0) {
      const ssize_t read = ::read(master_, buffer, sizeof buffer);
      if (read > 0) return std::string(buffer, static_cast<std::size_t>(read));
    }
    return "";  // nothing, or the program has gone
  }
  // A key pressed at the terminal.
  void type(char key) const { EXPECT_EQ(::write(master_, &key, 1), 1); }

 private:
  int master_ = -1;
  std::string slave_;
};

// ---------------------------------------------------------------------------
// The display and the prefix of the program's cases.

struct WineDesktop {
  t::VirtualDisplay display;
  t::WinePrefix prefix;
  std::string problem;  // why the cases cannot run, or ""
};

// Made before the first case and ended after the last (see the test program's main).
extern std::unique_ptr<WineDesktop> desktop;

// ---------------------------------------------------------------------------

class WindowsExe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop->problem.empty()) {
      if (t::runningInCi()) FAIL() << desktop->problem;
      GTEST_SKIP() << desktop->problem;
    }
  }

  void TearDown() override {
    if (HasFailure() && desktop->problem.empty() && !shot_) takeScreenshot();
  }

  void takeScreenshot() {
    shot_ = true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    std::replace(name.begin(), name.end(), '/', '-');  // a parameterised case's name
    const std::string path = buildDir() + "/windows-exe-" + name + ".xwd";
    desktop->display.screenshot(path);
    ADD_FAILURE() << "screen at the failure: " << path << " (view with: xwud -in " << path << ")";
  }

  // A new folder of this case's own, with `name`.
  std::string newFolder(const std::string& name) const {
    const std::string folder = work_.file(name);
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    return folder;
  }

  // Runs `exe` with the desktop folder linked to `folder`, finds the folder browser
  // and presses `key` in it, and returns what the program did. The program starts in
  // `startIn`, or else in a new folder, which must stay empty: nothing is written
  // where it started. `environment` goes on top of the prefix's own (LANG for another
  // code page, say); `beforeKey`, given the browser's window, works in it first.
  WineResult runThroughBrowser(const std::string& exe, const std::string& folder, const std::string& key,
                               const std::string& startIn = "",
                               const std::vector<std::pair<std::string, std::string>>& environment = {},
                               const std::function<void(const std::string&)>& beforeKey = {}) {
    EXPECT_TRUE(desktop->prefix.pointDesktopAt(folder));
    const std::string started =
        startIn.empty() ? newFolder("started-in-" + std::to_string(++runs_)) : startIn;
    const std::string io = newFolder("io-" + std::to_string(++runs_));
    // One byte for the pause, which returns on it.
    t::WineProcess tool = desktop->prefix.start(exe, started, "x", io, environment);
    const bool answered = answerBrowser(tool, key, beforeKey);
    const WineResult result = tool.finish(answered ? kToolSeconds : 1);
    EXPECT_FALSE(result.timedOut);
    if (startIn.empty()) {
      EXPECT_EQ(t::listFolder(started), std::vector<std::string>{});
    }
    return result;
  }

  // xdotool on this case's display.
  static t::ToolRun xdotoolRun() {
    t::ToolRun xdotool;
    xdotool.environment = {{"DISPLAY", desktop->display.name()}};
    xdotool.timeoutSeconds = 30;
    return xdotool;
  }

  // The folder browser's window, once it is there (at most 30 s); "" when none came.
  static std::string findBrowser() {
    const t::ToolResult found = t::runProgram(
        {"xdotool", "search", "--sync", "--onlyvisible", "--class", kBrowserWindowClass}, xdotoolRun());
    const std::string window = found.out.substr(0, found.out.find('\n'));
    EXPECT_FALSE(window.empty()) << "no folder browser appeared";
    return window;
  }

  // Whether the folder browser is shown.
  static bool browserOpen() {
    return t::runProgram({"xdotool", "search", "--onlyvisible", "--class", kBrowserWindowClass}, xdotoolRun())
               .exitStatus == 0;
  }

  // Finds the folder browser of `tool`, lets `beforeKey` work in it and presses `key`
  // in it; true once the browser has gone or the program has ended.
  bool answerBrowser(t::WineProcess& tool, const std::string& key,
                     const std::function<void(const std::string&)>& beforeKey = {}) {
    const std::string window = findBrowser();
    if (!window.empty() && beforeKey) beforeKey(window);
    t::ToolRun xdotool = xdotoolRun();

    // The window may be there a moment before it can take the focus; a key it
    // missed is pressed again, until the browser has gone or the program ended.
    bool answered = false;
    for (int attempt = 0; attempt < 10 && !window.empty() && !answered; ++attempt) {
      xdotool.timeoutSeconds = 10;
      t::runProgram({"xdotool", "windowfocus", "--sync", window, "key", key}, xdotool);
      // Looked at often: the run goes on at once, and a case may want to see it early.
      for (int look = 0; look < 10 && !answered; ++look) {
        answered = tool.waitFor(200) || !browserOpen();
      }
    }
    if (!answered) {
      ADD_FAILURE() << "the folder browser did not answer " << key;
      takeScreenshot();
    }
    return answered;
  }

  // The Linux build over `folder`, named on its standard input, in a Shift-JIS locale
  // so that its texts come out as the same bytes. `asOrdinaryUser` runs it as nobody
  // when the tests run as root, for whom permission bits would not count.
  t::ToolResult runLinuxBuild(const std::string& folder, bool asOrdinaryUser) const {
    t::ToolRun run;
    run.environment = {{"LC_ALL", "ja_JP.SJIS"}};
    run.workingDir = work_.path();
    run.input = folder + "\n";
    run.timeoutSeconds = 60;
    std::string binary = t::toolPath();
    if (asOrdinaryUser && ::geteuid() == 0) {
      // The build folder may sit where nobody cannot reach: run a copy from here.
      binary = work_.file("maskpair");
      t::writeBytes(binary, t::readBytes(t::toolPath()));
      ::chmod(binary.c_str(), 0755);
      run.prefix = t::asNobody();
    }
    return t::runProgram({binary}, run);
  }

  // The Linux build's standard output with its path in place of the one the browser gave.
  std::string asFromTheBrowser(const std::string& linuxOut, const std::string& linuxFolder) const {
    return replaceAll(linuxOut, t::resolvedPath(linuxFolder), desktop->prefix.windowsDesktop());
  }

  t::TempDir work_;
  int runs_ = 0;
  bool shot_ = false;
};

}  // namespace maskpair::windows_exe
