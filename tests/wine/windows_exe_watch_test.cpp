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

}  // namespace
}  // namespace maskpair::windows_exe
