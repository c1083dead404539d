// maskpair.exe under wine against the Linux build, byte for byte on copies of the same
// folders: the conformance suite, many jobs at once, a cancelled browser, files that
// fail beside ones that convert, the unzipped package, and names that Windows takes
// for one output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/run_tool.h"
#include "tests/support/tool_text.h"
#include "tests/wine/windows_exe_fixture.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {
namespace {

namespace cause = messages::cause;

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

}  // namespace
}  // namespace maskpair::windows_exe
