// -w of maskpair.exe under wine, on a console: pictures saved into the watched folder
// and into a folder made below it are converted, a folder renamed within the tree
// goes on under its new name, and Ctrl+C ends the watch with the closing text and
// status 0, without the pause that a console of its own otherwise gets.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/monotonic_clock.h"
#include "tests/wine/windows_exe_fixture.h"

namespace maskpair::windows_exe {
namespace {

// Waits, reading the screen, until `done` holds or the tool has ended.
template <typename Done>
bool watchUntil(t::WineProcess& tool, const Terminal& terminal, std::string& shown, Done done) {
  const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
  while (!done() && !tool.waitFor(0) && t::nowMs() < deadline) shown += terminal.drain(20);
  return done();
}

TEST_F(WindowsExe, AWatchConvertsWhatIsSavedAndCtrlCEndsIt) {
  const std::string folder = newFolder("watched");
  Terminal terminal;
  ASSERT_FALSE(terminal.slave().empty()) << "no pseudo-terminal";
  t::WineProcess tool = desktop->prefix.startOnTerminal(windowsExe(), newFolder("alone"), terminal.slave(),
                                                        {"-w", "-r", onDriveZ(folder)});
  std::string shown;
  // The status line says it is watching (監視中).
  ASSERT_TRUE(watchUntil(tool, terminal, shown, [&] {
    return shown.find("\u76e3\u8996\u4e2d") != std::string::npos;
  })) << shown;
  t::writeBytes(folder + "/a.png", goodPng());
  EXPECT_TRUE(watchUntil(tool, terminal, shown, [&] {
    return t::readBytes(folder + "/out/a.bmp") == goodBmp();
  })) << shown;
  ASSERT_EQ(::mkdir((folder + "/made").c_str(), 0755), 0);
  t::writeBytes(folder + "/made/b.png", goodPng());
  EXPECT_TRUE(watchUntil(tool, terminal, shown, [&] {
    return t::readBytes(folder + "/made/out/b.bmp") == goodBmp();
  })) << shown;
  ASSERT_EQ(std::rename((folder + "/made").c_str(), (folder + "/renamed").c_str()), 0);
  t::writeBytes(folder + "/renamed/c.png", goodPng());
  EXPECT_TRUE(watchUntil(tool, terminal, shown, [&] {
    return t::readBytes(folder + "/renamed/out/c.bmp") == goodBmp();
  })) << shown;
  terminal.type('\x03');
  watchUntil(tool, terminal, shown, [] { return false; });
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0) << shown;
  // 終了しました。 and no pause after it.
  EXPECT_NE(shown.find("\u7d42\u4e86\u3057\u307e\u3057\u305f"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\u7d9a\u3051\u308b\u306b\u306f"), std::string::npos) << shown;
}

// A picture that a Windows program has written whole but still holds open for writing
// is not taken until that program closes it (Windows tells no close: the tool looks
// again until an open that shares only reading succeeds).
TEST_F(WindowsExe, AWatchTakesAPictureHeldOpenForWritingOnlyOnceClosed) {
  const std::string folder = newFolder("watched");
  const std::string source = work_.file("source.png");
  t::writeBytes(source, goodPng());
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {"-w", onDriveZ(folder)});
  // Watching once out/ has been made by a save converted (a picture saved before the
  // watch began would be converted by the run before it).
  t::writeBytes(folder + "/first.png", goodPng());
  const long long deadline = t::nowMs() + 1000LL * kToolSeconds;
  while (t::readBytes(folder + "/out/first.bmp") != goodBmp() && t::nowMs() < deadline && !tool.waitFor(20)) {
  }
  ASSERT_EQ(t::readBytes(folder + "/out/first.bmp"), goodBmp());
  const std::string release = work_.file("release");
  const std::string writerIo = newFolder("writer-io");
  t::WineProcess writer = desktop->prefix.start(
      windowsBuildDir() + "/tests/write_open_probe.exe", newFolder("writer"), "", writerIo, {},
      {onDriveZ(folder + "/held.png"), onDriveZ(source), onDriveZ(release)});
  while (asString(t::readBytes(writerIo + "/stdout")).find("held") == std::string::npos &&
         t::nowMs() < deadline && !writer.waitFor(20)) {
  }
  ASSERT_NE(asString(t::readBytes(writerIo + "/stdout")).find("held"), std::string::npos) << "never written";
  // Looked at again several times meanwhile, and left.
  tool.waitFor(1500);
  EXPECT_FALSE(t::fileExists(folder + "/out/held.bmp")) << "taken while still open for writing";
  t::writeText(release, "");
  EXPECT_EQ(writer.finish(kToolSeconds).exitStatus, 0);
  while (t::readBytes(folder + "/out/held.bmp") != goodBmp() && t::nowMs() < deadline && !tool.waitFor(20)) {
  }
  EXPECT_EQ(t::readBytes(folder + "/out/held.bmp"), goodBmp());
  tool.finish(0);
}

}  // namespace
}  // namespace maskpair::windows_exe
