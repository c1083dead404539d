// The real maskpair.exe end to end under wine, as a Japanese Windows user runs it:
// code page 932, the shell's own folder browser on a virtual X display answered
// with xdotool, the interpreter's pause at the end. Its results are compared byte
// for byte with the Linux build's on copies of the same folder.
//
// Each case runs on an X display and in a wine prefix of its own, a copy of the one
// the test run made first (or, run by hand, one made for it); the prefix's desktop
// folder is a link to the case's folder, and Return in the browser takes the
// desktop. Outside CI a missing .exe or program skips the cases; in CI it is a failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/png_entries.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/hostile_names.h"
#include "tests/support/locales.h"
#include "tests/support/monotonic_clock.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_main.h"
#include "tests/support/tool_text.h"
#include "tests/support/virtual_display.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;
namespace cause = messages::cause;
using t::Bytes;
using t::Tree;
using t::treeOf;
using t::WineResult;

// The folder browser is the tool's only window; wine names its X window's class
// after the program. (Its title is wine's own, in the locale's language.)
constexpr char kBrowserWindowClass[] = "^maskpair\\.exe$";

// What wine's cmd writes for "pause" under code page 932, with no line end:
// 続けるには何かキーを押して下さい... (Press any key to continue...)
const std::string kWinePausePrompt =
    "\x91\xb1\x82\xaf\x82\xe9\x82\xc9\x82\xcd\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4"
    "\x89\xba\x82\xb3\x82\xa2\x2e\x2e\x2e\x20";

const std::vector<std::string> kNoDifference;

constexpr int kToolSeconds = 120;  // a whole run under wine, the browser included

std::string windowsBuildDir() {
  return MASKPAIR_WINDOWS_BUILD_DIR;
}
std::string windowsExe() {
  return windowsBuildDir() + "/maskpair.exe";
}

// The zip that scripts/build-windows.sh packs, or "" when there is not exactly one.
std::string windowsZip() {
  std::string zip;
  int found = 0;
  for (const std::string& name : t::listFolder(windowsBuildDir())) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) {
      zip = windowsBuildDir() + "/" + name;
      ++found;
    }
  }
  return found == 1 ? zip : "";
}

std::string buildDir() {
  const std::string tool = t::toolPath();
  return tool.substr(0, tool.rfind('/'));
}

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The Shift-JIS standard output of a run over `folder` as the tool writes it, with
// one not-a-PNG line for each of `notPngFiles`, before the pause prompt.
std::string expectedOutput(const std::string& folder, int notPngFiles) {
  std::string out =
      std::string(messages::kAnnouncementBeforePath) + folder + std::string(messages::kAnnouncementAfterPath);
  for (int i = 0; i < notPngFiles; ++i) out += messages::kNotAPngFile;
  return out + std::string(messages::kFinished);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines = t::linesOf(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines that name a file and its cause, without those telling what libpng said.
std::vector<std::string> sortedCauseLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : sortedLines(text)) {
    if (line.find(": libpng ") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string sjisCauseLine(const std::string& fileName, std::string_view sjisCause) {
  return fileName + ": " + std::string(sjisCause.substr(0, sjisCause.size() - 1));
}

// How many of the *.png files in `folder` do not begin with the PNG signature.
int countNotPngFiles(const std::string& folder) {
  static const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  int count = 0;
  for (const std::string& name : t::listFolder(folder)) {
    if (!hasPngExtension(name) || t::folderExists(folder + "/" + name)) continue;
    const Bytes bytes = t::readBytes(folder + "/" + name);
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
      ++count;
  }
  return count;
}

void copyFolder(const std::string& from, const std::string& to) {
  ASSERT_EQ(::mkdir(to.c_str(), 0755), 0) << to;
  for (const std::string& name : t::listFolder(from)) {
    t::writeBytes(to + "/" + name, t::readBytes(from + "/" + name));
  }
}

// ---------------------------------------------------------------------------
// The display and the prefix of the program's cases.

struct WineDesktop {
  t::VirtualDisplay display;
  t::WinePrefix prefix;
  std::string problem;  // why the cases cannot run, or ""
};

std::unique_ptr<WineDesktop> desktop;

std::string missingRequirement() {
  for (const char* program : {"Xvfb", "xdotool", "xwd", "unzip", "setpriv"}) {
    if (!t::programOnPath(program)) return std::string(program) + " is not installed (scripts/setup.sh)";
  }
  if (::access(windowsExe().c_str(), R_OK) != 0) {
    return windowsExe() + " is missing (scripts/build-windows.sh builds it)";
  }
  if (windowsZip().empty()) return "no single zip in " + windowsBuildDir() + " (scripts/build-windows.sh)";
  // wine takes code page 932 from the first; the Linux build writes Shift-JIS in the second.
  for (const char* locale : {"ja_JP.UTF-8", "ja_JP.SJIS"}) {
    if (!t::localeAvailable(locale))
      return std::string("locale ") + locale + " is missing (scripts/setup.sh)";
  }
  return "";
}

class WineDesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    desktop = std::make_unique<WineDesktop>();
    desktop->problem = missingRequirement();
    if (!desktop->problem.empty()) return;
    if (!desktop->display.start()) {
      desktop->problem = "Xvfb did not start";
      return;
    }
    desktop->prefix.create(desktop->display.name(), desktop->problem);
  }

  void TearDown() override {
    // wine's programs first, while their display is still there.
    desktop->prefix.stop();
    desktop->display.stop();
    desktop.reset();
  }
};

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

TEST_F(WindowsExe, PngSuiteGivesTheLinuxBuildsBitmapsAndTexts) {
  const std::string suite = t::testDataDir() + "/pngsuite";
  const std::string onWindows = work_.file("windows");
  const std::string onLinux = work_.file("linux");
  ASSERT_NO_FATAL_FAILURE(copyFolder(suite, onWindows));
  ASSERT_NO_FATAL_FAILURE(copyFolder(suite, onLinux));

  const WineResult windows = runThroughBrowser(windowsExe(), onWindows, "Return");
  const t::ToolResult linux = runLinuxBuild(onLinux, false);

  ASSERT_EQ(linux.exitStatus, 0) << linux.err;
  EXPECT_EQ(windows.exitStatus, 0);
  const int notPng = countNotPngFiles(suite);
  EXPECT_GT(notPng, 0);  // the suite's files with a broken signature
  EXPECT_EQ(windows.out, expectedOutput(desktop->prefix.windowsDesktop(), notPng) + kWinePausePrompt);
  EXPECT_EQ(windows.out, asFromTheBrowser(linux.out, onLinux) + kWinePausePrompt);
  // The same causes and libpng messages; the order of the files is the folder's own.
  EXPECT_FALSE(sortedCauseLines(windows.err).empty());
  EXPECT_EQ(sortedLines(windows.err), sortedLines(linux.err));

  EXPECT_GT(t::listFolder(onWindows + "/out").size(), 100u);
  EXPECT_EQ(t::differingEntries(treeOf(onWindows), treeOf(onLinux)), kNoDifference);
}

// Pictures decoded side by side on Windows too: with four jobs every byte of every
// output and every word said, in its order, are those of one job.
TEST_F(WindowsExe, ManyJobsGiveTheBytesAndTheWordsOfOne) {
  const std::string suite = t::testDataDir() + "/pngsuite";
  std::map<std::string, WineResult> results;
  std::map<std::string, Tree> trees;
  for (const char* jobs : {"1", "4"}) {
    const std::string folder = newFolder(std::string("jobs") + jobs);
    ASSERT_NO_FATAL_FAILURE(copyFolder(suite, folder + "/pictures"));
    t::writeBytes(folder + "/pictures/twice.PNG", t::readBytes(suite + "/basn6a08.png"));
    // Started in the folder, named the same way: the texts compare byte for byte.
    t::WineProcess tool = desktop->prefix.start(windowsExe(), folder, "", newFolder(std::string("io") + jobs),
                                                {}, {"-j", jobs, "pictures"});
    results[jobs] = tool.finish(kToolSeconds);
    trees[jobs] = treeOf(folder + "/pictures");
  }
  EXPECT_EQ(results["4"].exitStatus, results["1"].exitStatus);
  EXPECT_EQ(results["4"].out, results["1"].out);
  EXPECT_EQ(results["4"].err, results["1"].err);
  EXPECT_GT(t::linesOf(results["1"].err).size(), 10u);
  EXPECT_EQ(t::differingEntries(trees["4"], trees["1"]), kNoDifference);
}

TEST_F(WindowsExe, EscapeEndsTheRunSilently) {
  const std::string folder = newFolder("pictures");
  t::writeTestPictures(folder);
  const Tree before = treeOf(folder);

  const WineResult result = runThroughBrowser(windowsExe(), folder, "Escape");

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");  // not even the pause
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), before), kNoDifference);
}

// The browser is asked for folders of the file system only. Its last item, wine's
// Trash, is none: with it chosen OK is greyed, and Return leaves the browser open.
// (Were it confirmed, the shell would give no path for it and the run would end with
// the path error.) Escape then ends the run as always.
TEST_F(WindowsExe, AnItemOutsideTheFileSystemCannotBeConfirmed) {
  const std::string folder = newFolder("pictures");
  t::writeTestPictures(folder);
  const Tree before = treeOf(folder);
  ASSERT_TRUE(desktop->prefix.pointDesktopAt(folder));
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "x", newFolder("io"));

  const std::string window = findBrowser();
  ASSERT_FALSE(window.empty());
  ::usleep(1000000);  // until it takes keys
  const t::ToolRun xdotool = xdotoolRun();
  // Shift+Tab takes the focus from OK to the tree, End chooses its last item.
  t::runProgram(
      {"xdotool", "windowfocus", "--sync", window, "key", "--delay", "300", "shift+Tab", "End", "Return"},
      xdotool);
  const bool ended = tool.waitFor(3000);
  EXPECT_FALSE(ended) << "the browser confirmed an item outside the file system";
  if (!ended) {
    EXPECT_TRUE(browserOpen());
    ASSERT_TRUE(answerBrowser(tool, "Escape"));
  }
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), before), kNoDifference);
}

// ---------------------------------------------------------------------------
// Files that cannot be converted, beside ones that can.

const std::vector<t::Bgra> kGoodPixels = {
    {10, 20, 30, 255}, {0, 0, 0, 0}, {40, 50, 60, 128}, {70, 80, 90, 1}};

Bytes goodPng() {
  return t::encodePng(t::rgbaPicture(2, 2, kGoodPixels));
}
Bytes goodBmp() {
  return t::expectedMaskPairBmp(2, 2, kGoodPixels);
}
// A good output of some earlier run, different from what any file here would give.
Bytes olderBmp() {
  return t::expectedMaskPairBmp(1, 1, {{9, 9, 9, 9}});
}

constexpr char kJapaneseName[] = "絵 です";  // a name beyond ASCII, with a blank

// A good file, one with a Japanese name, and four that fail, each over an older
// output that must stay: a damaged file, one that is no PNG at all, and two good
// ones whose output cannot be replaced (a read-only file, a folder of that name).
void makeFailingFolder(const std::string& folder) {
  t::writeBytes(folder + "/good.png", goodPng());
  t::writeBytes(folder + "/" + kJapaneseName + ".png", goodPng());
  Bytes damaged = goodPng();
  damaged.resize(damaged.size() - 20);  // into the image data
  t::writeBytes(folder + "/damaged.png", damaged);
  t::writeText(folder + "/text.png", "no picture here\n");
  t::writeBytes(folder + "/readonly.png", goodPng());
  t::writeBytes(folder + "/folder.png", goodPng());

  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  for (const char* name : {"damaged", "text", "readonly"}) {
    t::writeBytes(folder + "/out/" + name + ".bmp", olderBmp());
  }
  ASSERT_EQ(::chmod((folder + "/out/readonly.bmp").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir((folder + "/out/folder.bmp").c_str(), 0755), 0);
  t::writeBytes(folder + "/out/folder.bmp/keep", olderBmp());
}

void giveToNobody(const std::string& folder) {
  if (::geteuid() != 0) return;
  const std::vector<std::string> paths = {folder, folder + "/out", folder + "/out/folder.bmp"};
  for (const std::string& path : paths) {
    for (const std::string& name : t::listFolder(path)) {
      ASSERT_EQ(::lchown((path + "/" + name).c_str(), t::nobodyUid(), t::nogroupGid()), 0) << name;
    }
    ASSERT_EQ(::lchown(path.c_str(), t::nobodyUid(), t::nogroupGid()), 0) << path;
  }
}

TEST_F(WindowsExe, FilesThatFailAreReportedAsOnLinuxAndOlderOutputsStay) {
  const std::string onWindows = newFolder("windows");
  const std::string onLinux = newFolder("linux");
  ASSERT_NO_FATAL_FAILURE(makeFailingFolder(onWindows));
  ASSERT_NO_FATAL_FAILURE(makeFailingFolder(onLinux));
  ASSERT_NO_FATAL_FAILURE(giveToNobody(onLinux));
  const Tree before = treeOf(onWindows);

  const WineResult windows = runThroughBrowser(windowsExe(), onWindows, "Return");
  const t::ToolResult linux = runLinuxBuild(onLinux, true);

  ASSERT_EQ(linux.exitStatus, 0) << linux.err;
  EXPECT_EQ(windows.exitStatus, 0);
  EXPECT_EQ(windows.out, expectedOutput(desktop->prefix.windowsDesktop(), 1) + kWinePausePrompt);
  EXPECT_EQ(windows.out, asFromTheBrowser(linux.out, onLinux) + kWinePausePrompt);
  EXPECT_EQ(sortedCauseLines(windows.err),
            (std::vector<std::string>{sjisCauseLine("damaged.png", cause::kDamaged),
                                      sjisCauseLine("folder.png", cause::kCannotWrite),
                                      sjisCauseLine("readonly.png", cause::kCannotWrite)}));
  EXPECT_EQ(sortedLines(windows.err), sortedLines(linux.err));

  // Exactly the two good outputs were added: no older one replaced, nothing partial.
  Tree expected = before;
  expected["out/good.bmp"] = asString(goodBmp());
  expected[std::string("out/") + kJapaneseName + ".bmp"] = asString(goodBmp());
  EXPECT_EQ(t::differingEntries(treeOf(onWindows), expected), kNoDifference);
  EXPECT_EQ(t::differingEntries(treeOf(onLinux), expected), kNoDifference);
}

// ---------------------------------------------------------------------------
// An interrupted write, and the order in which an output gets its name.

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
  // Reads what the program showed for up to `milliseconds`.
  void drain(int milliseconds) const {
    pollfd shown{master_, POLLIN, 0};
    char buffer[4096];
    if (::poll(&shown, 1, milliseconds) > 0 && (shown.revents & POLLIN) != 0) {
      if (::read(master_, buffer, sizeof buffer) < 0) return;  // the program has gone
    }
  }
  // A key pressed at the terminal.
  void type(char key) const { EXPECT_EQ(::write(master_, &key, 1), 1); }

 private:
  int master_ = -1;
  std::string slave_;
};

std::uint64_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// Whether Windows programs see the file as hidden: wine keeps the attribute in an
// extended attribute of its own, as the hexadecimal bits of FILE_ATTRIBUTE_*.
bool hiddenOnWindows(const std::string& path) {
  char bits[32] = {};
  const ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", bits, sizeof bits - 1);
  return length > 0 && (std::strtoul(bits, nullptr, 16) & 0x2) != 0;  // FILE_ATTRIBUTE_HIDDEN
}

// Whether the file system of `folder` keeps extended attributes of users, where wine
// keeps the attributes that Unix files lack (tmpfs before Linux 6.6 does not).
bool keepsUserAttributes(const std::string& folder) {
  const std::string probe = folder + "/.attribute-probe";
  t::writeText(probe, "");
  const bool kept = ::setxattr(probe.c_str(), "user.maskpair-probe", "1", 1, 0) == 0;
  ::unlink(probe.c_str());
  return kept;
}

// The names in `folder` other than `except`.
std::vector<std::string> namesBut(const std::string& folder, const std::string& except) {
  std::vector<std::string> names = t::listFolder(folder);
  names.erase(std::remove(names.begin(), names.end(), except), names.end());
  return names;
}

// How the run is ended while the bitmap is written: Ctrl+C typed at its console, or
// a kill, as when its process tree is ended.
enum class Interruption { CtrlC, Kill };

void PrintTo(Interruption interruption, std::ostream* out) {
  *out << (interruption == Interruption::CtrlC ? "Ctrl+C" : "a kill");
}

// Whether `path` holds the whole mask pair of a side x side picture that is clear
// throughout: every row green on the left, white on the right.
bool isWholeBitmapOfTheClearPicture(const std::string& path, std::uint32_t side) {
  const std::uint64_t rowBytes = std::uint64_t{2} * side * 3;
  if (fileSize(path) != 54 + rowBytes * side) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<unsigned char> row(rowBytes);
  bool whole = std::fread(row.data(), 1, 54, file) == 54 && row[0] == 'B' && row[1] == 'M';
  for (std::uint32_t y = 0; whole && y < side; ++y) {
    whole = std::fread(row.data(), 1, row.size(), file) == row.size();
    for (std::uint64_t x = 0; whole && x < rowBytes; x += 3) {
      const bool colourHalf = x < rowBytes / 2;
      whole = row[x] == (colourHalf ? 0 : 255) && row[x + 1] == 255 && row[x + 2] == (colourHalf ? 0 : 255);
    }
  }
  std::fclose(file);
  return whole;
}

class WindowsExeInterrupted : public WindowsExe, public ::testing::WithParamInterface<Interruption> {};

TEST_P(WindowsExeInterrupted, WhileALargeBitmapIsWrittenLeavesOnlyTheOlderOutput) {
  // 8000 x 8000 pixels: a 384 MB bitmap, long enough in the writing to be caught at it.
  constexpr std::uint32_t kSide = 8000;
  constexpr std::uint64_t kBitmapBytes = 54 + std::uint64_t{2} * kSide * 3 * kSide;
  const std::string folder = newFolder("large");
  t::writeBytes(folder + "/large.png", t::zeroPng(kSide, kSide, 8, 0));
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  t::writeBytes(folder + "/out/large.bmp", olderBmp());
  const Tree before = treeOf(folder);

  Terminal terminal;
  ASSERT_FALSE(terminal.slave().empty()) << "no pseudo-terminal";
  ASSERT_TRUE(desktop->prefix.pointDesktopAt(folder));
  t::WineProcess tool =
      desktop->prefix.startOnTerminal(windowsExe(), newFolder("started-in"), terminal.slave());
  ASSERT_TRUE(answerBrowser(tool, "Return"));

  // The temporary file beside the older output, caught part written.
  std::string temporary;
  std::uint64_t written = 0;
  const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
  const std::uint64_t olderBytes = olderBmp().size();
  while (written == 0 && t::nowMs() < deadline && !tool.waitFor(0) &&
         fileSize(folder + "/out/large.bmp") == olderBytes) {
    terminal.drain(2);
    for (const std::string& name : namesBut(folder + "/out", "large.bmp")) {
      const std::uint64_t size = fileSize(folder + "/out/" + name);
      if (size > 0 && size < kBitmapBytes) {
        temporary = name;
        written = size;
      }
    }
  }
  ASSERT_NE(written, 0u) << "the bitmap was never seen being written (" << fileSize(folder + "/out/large.bmp")
                         << " bytes in out/large.bmp); the folder browser is "
                         << (browserOpen() ? "still open" : "gone");
  // Not even seen while it is there: on Windows a dot does not hide a name. (Where
  // the file system cannot keep the attribute, wine hides dot-names by their dot alone.)
  if (keepsUserAttributes(work_.path())) {
    EXPECT_TRUE(hiddenOnWindows(folder + "/out/" + temporary)) << temporary;
  }

  if (GetParam() == Interruption::CtrlC) {
    terminal.type('\x03');
    const long long ended = t::nowMs() + 30000;
    while (!tool.waitFor(0) && t::nowMs() < ended) terminal.drain(20);
    EXPECT_TRUE(tool.waitFor(0)) << "Ctrl+C did not end the run";
  }
  const WineResult result = tool.finish(0);  // a kill now, if it is still running
  EXPECT_TRUE(GetParam() == Interruption::Kill || !result.timedOut);

  // The process's handles go with it, a moment after its end.
  const long long settled = t::nowMs() + 10000;
  while (!namesBut(folder + "/out", "large.bmp").empty() && t::nowMs() < settled) ::usleep(20000);
  // The older output whole, or, where the interruption came only once the bitmap had
  // been written and moved into place (a busy machine may pass it on that late), the
  // newer one whole; never anything between, and nothing beside it.
  EXPECT_EQ(namesBut(folder + "/out", "large.bmp"), std::vector<std::string>{});
  const bool older = t::readBytes(folder + "/out/large.bmp") == olderBmp();
  const bool newer = !older && isWholeBitmapOfTheClearPicture(folder + "/out/large.bmp", kSide);
  EXPECT_TRUE(older || newer) << "out/large.bmp is neither the older output nor the newer one whole ("
                              << fileSize(folder + "/out/large.bmp") << " bytes); " << temporary << " was "
                              << written << " bytes when the run was interrupted";
  std::printf("the interruption left the %s output\n", older ? "older" : newer ? "newer" : "a damaged");
  EXPECT_EQ(asString(t::readBytes(folder + "/large.png")), before.at("large.png"));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, WindowsExeInterrupted,
                         ::testing::Values(Interruption::CtrlC, Interruption::Kill),
                         [](const ::testing::TestParamInfo<Interruption>& run) {
                           return run.param == Interruption::CtrlC ? std::string("CtrlC")
                                                                   : std::string("Kill");
                         });

// What wine's relay trace says of the calls that put a file on the disk and give a
// file a new name, in their order: 'F' for a flush, 'R' for a rename. Taken at the
// system's lowest layer, so that whichever call the program makes (MoveFileEx in
// either form, a rename through the handle) shows the same.
std::string flushesAndRenames(const std::string& trace) {
  std::string order;
  for (const std::string& line : t::linesOf(trace)) {
    if (line.find(":Call ntdll.NtFlushBuffersFile(") != std::string::npos) order += 'F';
    // The information class is the last argument: 0a FileRenameInformation, 41 its Ex form.
    if (line.find(":Call ntdll.NtSetInformationFile(") != std::string::npos &&
        (line.find(",0000000a) ") != std::string::npos || line.find(",00000041) ") != std::string::npos)) {
      order += 'R';
    }
  }
  return order;
}

TEST_F(WindowsExe, EachBitmapIsOnTheDiskBeforeItTakesItsName) {
  const std::string folder = newFolder("pictures");
  t::writeBytes(folder + "/first.png", goodPng());
  t::writeBytes(folder + "/second.png", goodPng());
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  t::writeBytes(folder + "/out/second.bmp", olderBmp());  // one new output, one replaced

  // Only these two are traced: wine's programs that the run starts for the prefix stay
  // on after it, tracing what the relay includes, and a whole trace would slow every
  // later case.
  ASSERT_TRUE(desktop->prefix.setUserRegistryString("Software\\Wine\\Debug", "RelayInclude",
                                                    "ntdll.NtFlushBuffersFile;ntdll.NtSetInformationFile"));
  const WineResult result = runThroughBrowser(windowsExe(), folder, "Return", "", {{"WINEDEBUG", "+relay"}});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, expectedOutput(desktop->prefix.windowsDesktop(), 0) + kWinePausePrompt);
  EXPECT_EQ(t::readBytes(folder + "/out/first.bmp"), goodBmp());
  EXPECT_EQ(t::readBytes(folder + "/out/second.bmp"), goodBmp());
  // The temporary was hidden; what it became is not.
  EXPECT_FALSE(hiddenOnWindows(folder + "/out/first.bmp"));
  EXPECT_FALSE(hiddenOnWindows(folder + "/out/second.bmp"));
  // One rename for each bitmap, and a flush since the one before.
  const std::string order = flushesAndRenames(result.err);
  EXPECT_EQ(std::count(order.begin(), order.end(), 'R'), 2) << order;
  std::size_t from = 0;
  for (std::size_t at = order.find('R'); at != std::string::npos; at = order.find('R', from)) {
    EXPECT_NE(order.substr(from, at - from).find('F'), std::string::npos)
        << "a rename without a flush before it: " << order;
    from = at + 1;
  }
}

// ---------------------------------------------------------------------------

TEST_F(WindowsExe, UnzippedPackageRunsOnItsOwn) {
  const std::string unpacked = newFolder("unpacked");
  t::ToolRun quiet;
  quiet.timeoutSeconds = 60;
  const t::ToolResult unzip = t::runProgram({"unzip", "-q", windowsZip(), "-d", unpacked}, quiet);
  ASSERT_EQ(unzip.exitStatus, 0) << unzip.err;

  // Whatever the zip holds, no DLL may be among it: the .exe needs none beside it.
  std::string exe;
  for (const auto& [name, bytes] : treeOf(unpacked)) {
    const std::string base = name.substr(name.rfind('/') + 1);
    EXPECT_FALSE(base.size() > 4 && (base.compare(base.size() - 4, 4, ".dll") == 0 ||
                                     base.compare(base.size() - 4, 4, ".DLL") == 0))
        << name;
    if (base == "maskpair.exe") exe = unpacked + "/" + name;
  }
  ASSERT_FALSE(exe.empty()) << "no maskpair.exe in " << windowsZip();

  const std::string folder = newFolder("pictures");
  t::writeTestPictures(folder);
  // Started in its own folder, as a double-click starts it.
  const Tree package = treeOf(unpacked);
  const WineResult result = runThroughBrowser(exe, folder, "Return", exe.substr(0, exe.rfind('/')));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, expectedOutput(desktop->prefix.windowsDesktop(), 0) + kWinePausePrompt);
  EXPECT_EQ(result.err, "");
  t::expectBmpsOfTestPictures(folder);
  EXPECT_EQ(t::differingEntries(treeOf(unpacked), package), kNoDifference);
}

// ---------------------------------------------------------------------------
// Names as the file system spells them, on the ANSI code pages whose best-fit
// look-alikes differ: 932 (¥ is a backslash), 1252 (＼), 949 (₩).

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

// A picture of its own for each index, so that a file read or written in place of
// another shows.
std::vector<t::Bgra> pixelsOf(std::size_t index) {
  return {{static_cast<std::uint8_t>(index * 37 + 1), static_cast<std::uint8_t>(index), 200, 255},
          {0, 0, 0, 0}};
}

std::string bmpNameOf(const std::string& pngName) {
  return pngName.substr(0, pngName.size() - 3) + "bmp";
}

// Writes each name as a PNG of its own picture into `folder`; returns the tree the
// tool is to leave: the pictures and, in out/, the bitmap of each.
Tree writePictures(const std::string& folder, const std::vector<std::string>& names) {
  Tree expected = {{"out", "<folder>"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Bytes png = t::encodePng(t::rgbaPicture(2, 1, pixelsOf(i)));
    t::writeBytes(folder + "/" + names[i], png);
    expected[names[i]] = asString(png);
    expected["out/" + bmpNameOf(names[i])] = asString(t::expectedMaskPairBmp(2, 1, pixelsOf(i)));
  }
  return expected;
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

TEST_F(WindowsExe, TwoSourcesWhoseOutputNamesDifferOnlyInLetterCaseMakeOneOutputAndAMessage) {
  // Made here, on Linux, where each pair is two files; Windows takes each pair for
  // one output name, as NTFS does.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Sprite.png", "sprite.PNG"}, {"ABC.png", "abc.png"}, {"\u03a9mega.png", "\u03c9mega.png"}};
  const std::string folder = newFolder("clash");
  std::vector<std::string> names;
  for (const auto& [first, second] : pairs) {
    names.push_back(first);
    names.push_back(second);
  }
  Tree expected = writePictures(folder, names);

  const WineResult result = runThroughBrowser(windowsExe(), folder, "Return");

  EXPECT_EQ(result.exitStatus, 0);
  // The folder's order decides which of a pair comes first; the other is named.
  const std::vector<std::string> causes = sortedCauseLines(result.err);
  ASSERT_EQ(causes.size(), pairs.size()) << result.err;
  for (std::size_t i = 0; i < names.size(); i += 2) {
    SCOPED_TRACE(names[i]);
    const bool firstRefused = std::find(causes.begin(), causes.end(),
                                        sjisCauseLine(names[i], cause::kOutputNameTaken)) != causes.end();
    // Ω and ω are no characters of code page 932: the message shows them as '?'.
    const bool ascii = static_cast<unsigned char>(names[i][0]) < 0x80;
    if (ascii) {
      EXPECT_NE(firstRefused,
                std::find(causes.begin(), causes.end(),
                          sjisCauseLine(names[i + 1], cause::kOutputNameTaken)) != causes.end());
    }
    const std::string kept = firstRefused ? names[i + 1] : names[i];
    const std::string refused = firstRefused ? names[i] : names[i + 1];
    expected.erase("out/" + bmpNameOf(refused));
    expected["out/" + bmpNameOf(kept)] =
        asString(t::expectedMaskPairBmp(2, 1, pixelsOf(static_cast<std::size_t>(firstRefused ? i + 1 : i))));
  }
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
}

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

// ---------------------------------------------------------------------------
// The command line as Windows hands it over: a folder dropped on the program, the
// version, and the pause only where the console is the program's own.

// `path` on this side as Windows programs see it: on wine's drive Z:.
std::string onDriveZ(const std::string& path) {
  return "Z:" + replaceAll(path, "/", "\\");
}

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
    // Converted, then either the end or the pause's wait for a key.
    const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
    while (!tool.waitFor(0) && !t::fileExists(folder + "/out/a.bmp") && t::nowMs() < deadline)
      terminal.drain(20);
    ASSERT_TRUE(t::fileExists(folder + "/out/a.bmp"));
    bool ended = false;
    const long long patience = t::nowMs() + 3000;  // ends at once when it does not pause
    while (!(ended = tool.waitFor(0)) && t::nowMs() < patience) terminal.drain(20);
    EXPECT_EQ(ended, fromCmd) << (ended ? "ended without a pause" : "waits for a key");
    if (!ended) {
      terminal.type('x');
      const long long afterKey = t::nowMs() + 10000;
      while (!(ended = tool.waitFor(0)) && t::nowMs() < afterKey) terminal.drain(20);
      EXPECT_TRUE(ended) << "a key did not end the pause";
    }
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

// A hidden temporary of a run that is gone is removed by the next run in its folder;
// one that another program holds open is never touched.
TEST_F(WindowsExe, StaleTemporariesAreRemovedAndHeldOnesKept) {
  const std::string folder = newFolder("pictures");
  const Tree expected = writePictures(folder, {"a.png"});
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  // Process ids on Windows are multiples of four: 4242 names a run that is gone.
  const std::string stale = folder + "/out/.maskpair-4242-0.tmp";
  const std::string held = folder + "/out/.maskpair-4242-1.tmp";
  t::writeBytes(stale, Bytes(100000, 7));
  t::writeBytes(held, Bytes(100, 8));
  const std::string release = work_.file("release");
  const std::string holderIo = newFolder("holder-io");
  t::WineProcess holder =
      desktop->prefix.start(windowsBuildDir() + "/tests/hold_open_probe.exe", newFolder("holder"), "",
                            holderIo, {}, {onDriveZ(held), onDriveZ(release)});
  const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
  while (asString(t::readBytes(holderIo + "/stdout")).find("held") == std::string::npos &&
         t::nowMs() < deadline && !holder.waitFor(20)) {
  }
  ASSERT_NE(asString(t::readBytes(holderIo + "/stdout")).find("held"), std::string::npos)
      << "the file was never held";

  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {onDriveZ(folder)});
  const WineResult result = tool.finish(kToolSeconds);
  t::writeText(release, "");
  holder.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_FALSE(t::fileExists(stale));
  EXPECT_TRUE(t::readBytes(held) == Bytes(100, 8));
  EXPECT_TRUE(t::readBytes(folder + "/out/a.bmp") == t::expectedMaskPairBmp(2, 1, pixelsOf(0)));
}

// Two runs at once over one folder move their outputs over the same older ones: a
// move refused while the other run's is under way is tried again, and neither run
// reports a failure that did not happen.
TEST_F(WindowsExe, TwoRunsAtOnceOnOneFolderReportNoFalseFailures) {
  const std::string folder = newFolder("pictures");
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back("p" + std::to_string(i) + ".png");
  const Tree expected = writePictures(folder, names);
  std::vector<t::WineProcess> runs;
  for (int run = 0; run < 2; ++run) {
    runs.push_back(desktop->prefix.start(windowsExe(), newFolder("started-in-" + std::to_string(run)), "",
                                         newFolder("io-" + std::to_string(run)), {}, {onDriveZ(folder)}));
  }
  for (t::WineProcess& run : runs) {
    const WineResult result = run.finish(kToolSeconds);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
}

}  // namespace
}  // namespace maskpair

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new maskpair::WineDesktopEnvironment);
  return maskpair::testing::runAllTests();
}
