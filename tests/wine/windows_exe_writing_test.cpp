// How maskpair.exe's outputs reach their names under wine: an interrupted write, the
// order of flush and rename, temporaries a run left behind, and two runs at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/monotonic_clock.h"
#include "tests/support/png_chunks.h"
#include "tests/support/tool_text.h"
#include "tests/wine/windows_exe_fixture.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {
namespace {

namespace cause = messages::cause;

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
    const long long ended = t::nowMs() + 1000LL * kToolSeconds;
    while (!tool.waitFor(0) && t::nowMs() < ended) terminal.drain(20);
    EXPECT_TRUE(tool.waitFor(0)) << "Ctrl+C did not end the run";
  }
  const WineResult result = tool.finish(0);  // a kill now, if it is still running
  EXPECT_TRUE(GetParam() == Interruption::Kill || !result.timedOut);

  // The process's handles go with it, a moment after its end.
  const long long settled = t::nowMs() + 1000LL * kToolSeconds;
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
}  // namespace maskpair::windows_exe
