// Paths as Windows users type them, and where the program runs: ".." and doubled
// separators in a full path, a quoted path that ends in a backslash, wildcards that
// cmd leaves to the program, "/?", a file named by its short name or in two letter
// cases, device forms, and a console that nobody can see.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "messages/usage.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/requirements.h"
#include "tests/wine/windows_exe_fixture.h"
#include "tests/wine/wine_prefix.h"

namespace maskpair::windows_exe {
namespace {

namespace cause = messages::cause;

struct TypedCase {
  const char* label;
  // The arguments, with {d} for the folder's path on drive Z: (no separator at its end).
  std::vector<std::string> arguments;
  std::vector<std::string> converted;  // the pictures of the folder that must convert
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.label;
}

class TypedPaths : public WindowsExe, public ::testing::WithParamInterface<TypedCase> {};

// Each spelling reaches the file system as Windows itself reads it, as cmd's dir does.
TEST_P(TypedPaths, ConvertAsWindowsReadsThem) {
  const TypedCase& c = GetParam();
  const std::string folder = newFolder("d");
  const Tree all = writePictures(folder, {"a.png", "b.png"});
  Tree expected;
  for (const auto& [name, bytes] : all) {
    if (name.rfind("out", 0) != 0) expected[name] = bytes;
  }
  for (const std::string& name : c.converted)
    expected["out/" + bmpNameOf(name)] = all.at("out/" + bmpNameOf(name));
  expected["out"] = all.at("out");
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments)
    arguments.push_back(replaceAll(argument, "{d}", onDriveZ(folder)));
  t::WineProcess tool =
      desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {}, arguments);
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << "standard error:\n" << result.err << "standard output:\n" << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, TypedPaths,
    ::testing::Values(TypedCase{"UpAndBackDown", {"{d}\\..\\d"}, {"a.png", "b.png"}},
                      TypedCase{"DotInTheMiddle", {"{d}\\.\\a.png"}, {"a.png"}},
                      TypedCase{"DoubledSeparator", {"{d}\\\\b.png"}, {"b.png"}},
                      TypedCase{"TrailingDot", {"{d}."}, {"a.png", "b.png"}},
                      TypedCase{"TrailingDotAndSeparator", {"{d}\\."}, {"a.png", "b.png"}},
                      TypedCase{"LocalDeviceForm", {"\\\\.\\{d}"}, {"a.png", "b.png"}},
                      TypedCase{"OneFileInTwoLetterCases", {"{d}\\a.png", "{d}\\A.PNG"}, {"a.png"}},
                      TypedCase{"AWildcardInTheLastPart", {"{d}\\?.png"}, {"a.png", "b.png"}}),
    [](const ::testing::TestParamInfo<TypedCase>& typed) { return std::string(typed.param.label); });

// cmd hands over `"C:\a b\" "C:\d"` as one argument ending in a quotation mark
// followed by the next: both folders convert, as the user meant.
TEST_F(WindowsExe, AQuotedPathEndingInABackslashIsTheFolderMeant) {
  const std::string spaced = newFolder("a b");
  const std::string other = newFolder("other");
  const Tree spacedExpected = writePictures(spaced, {"a.png"});
  const Tree otherExpected = writePictures(other, {"b.png"});
  const std::string script = work_.file("quoted.bat");
  t::writeText(script, "@\"" + onDriveZ(windowsExe()) + "\" \"" + onDriveZ(spaced) + "\\\" \"" +
                           onDriveZ(other) + "\"\r\n@exit /b %ERRORLEVEL%\r\n");
  t::WineProcess tool = desktop->prefix.start("cmd", newFolder("started-in"), "", newFolder("io"), {},
                                              {"/c", onDriveZ(script)});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << "standard error:\n" << result.err << "standard output:\n" << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(spaced), spacedExpected), kNoDifference);
  EXPECT_EQ(t::differingEntries(treeOf(other), otherExpected), kNoDifference);
}

// cmd expands no wildcard: the program does, in the folder it was started in; one
// that matches nothing is named as not found, and "/?" shows the usage.
TEST_F(WindowsExe, WildcardsAreExpandedAndSlashQuestionMarkShowsTheUsage) {
  const std::string folder = newFolder("sprites");
  const Tree expected = writePictures(folder, {"a.png", "b.png"});
  t::WineProcess tool =
      desktop->prefix.start(windowsExe(), folder, "", newFolder("io"), {}, {"*.png", "*.gif"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, sjisCauseLine("*.gif", cause::kPathNotFound) + "\n");
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);

  t::WineProcess help = desktop->prefix.start(windowsExe(), folder, "", newFolder("io-help"), {}, {"/?"});
  const WineResult shown = help.finish(kToolSeconds);
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.out, std::string(messages::kUsage));
}

// A picture named by its short 8.3 name gets its output by its long name, the one a
// run over the folder gives it, and the same file in two spellings converts once.
TEST_F(WindowsExe, AFileNamedByItsShortNameGetsItsLongOutputName) {
  const std::string folder = newFolder("long folder name");
  const Tree expected = writePictures(folder, {"lantern palette picture.png"});
  const std::string script = work_.file("short.bat");
  t::writeText(script, "@for %%I in (\"" + onDriveZ(folder) + "\\lantern palette picture.png\") do @\"" +
                           onDriveZ(windowsExe()) + "\" \"%%~sI\"\r\n@exit /b %ERRORLEVEL%\r\n");
  t::WineProcess tool = desktop->prefix.start("cmd", newFolder("started-in"), "", newFolder("io"), {},
                                              {"/c", onDriveZ(script)});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0) << "standard error:\n" << result.err << "standard output:\n" << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
}

// A picture at a drive's root converts into the drive's own "out" (never "C:" plus a
// name, which is relative to that drive's current folder), and a path under a folder
// that is missing is named as not found, beside it.
TEST_F(WindowsExe, AFileAtADrivesRootConvertsAndOneUnderAMissingFolderIsNotFound) {
  const std::string drive = newFolder("drive-y");
  ASSERT_TRUE(desktop->prefix.mapDrive('y', drive));
  Tree expected = writePictures(drive, {"a.png"});
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {"Y:\\a.png", "Y:\\missing\\b.png"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, sjisCauseLine("Y:\\missing\\b.png", cause::kPathNotFound) + "\n");
  EXPECT_EQ(t::differingEntries(treeOf(drive), expected), kNoDifference);
}

// -r converts every folder of a tree into its own "out", each announced with
// Windows' separator, and enters neither an "out" nor a hidden folder.
TEST_F(WindowsExe, ARecursiveRunConvertsEveryFolderOfTheTree) {
  const std::string tree = newFolder("tree");
  for (const char* folder : {"/ui", "/ui/icons", "/out", "/.hidden"}) {
    ASSERT_EQ(::mkdir((tree + folder).c_str(), 0755), 0) << folder;
  }
  Tree expected = writePictures(tree, {"a.png"});
  for (const auto& [name, bytes] : writePictures(tree + "/ui", {"b.png"})) expected["ui/" + name] = bytes;
  for (const auto& [name, bytes] : writePictures(tree + "/ui/icons", {"c.png"})) {
    expected["ui/icons/" + name] = bytes;
  }
  const t::Bytes picture = t::readBytes(tree + "/a.png");
  t::writeBytes(tree + "/.hidden/e.png", picture);
  t::writeBytes(tree + "/out/x.png", picture);
  // Everything there now stays as it is; the outputs above come beside it.
  for (const auto& [name, bytes] : treeOf(tree)) expected.emplace(name, bytes);
  t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("started-in"), "", newFolder("io"), {},
                                              {"-r", onDriveZ(tree)});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0) << "standard error:\n" << result.err << "standard output:\n" << result.out;
  EXPECT_EQ(result.err, "");
  for (const char* below : {"", "\\ui", "\\ui\\icons"}) {
    EXPECT_NE(result.out.find(onDriveZ(tree) + below + std::string(messages::kAnnouncementAfterPath)),
              std::string::npos)
        << below << "\n"
        << result.out;
  }
  EXPECT_EQ(t::differingEntries(treeOf(tree), expected), kNoDifference);
}

// -u on Windows: the second run over a folder converts only the picture that changed,
// by the same records as on Linux (FILETIME's 100 ns, the file index), and leaves the
// other's output as it was.
TEST_F(WindowsExe, AnUpdateRunConvertsOnlyWhatChanged) {
  const std::string folder = newFolder("update");
  const Tree expected = writePictures(folder, {"a.png", "b.png"});
  const auto runUpdate = [&](const std::string& io) {
    t::WineProcess tool = desktop->prefix.start(windowsExe(), newFolder("in-" + io), "", newFolder(io), {},
                                                {"-u", onDriveZ(folder)});
    return tool.finish(kToolSeconds);
  };
  const auto countLine = [](const char* count) {
    return std::string(messages::kUpToDateBefore) + count + std::string(messages::kUpToDateAfter);
  };
  const WineResult first = runUpdate("first");
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_NE(first.out.find(countLine("0/2")), std::string::npos) << first.out;
  struct stat before {};
  ASSERT_EQ(::stat((folder + "/out/b.bmp").c_str(), &before), 0);
  t::writeBytes(folder + "/a.png", t::readBytes(folder + "/a.png"));  // its bytes again, new times
  ::unlink((folder + "/out/a.bmp").c_str());
  const WineResult second = runUpdate("second");
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_NE(second.out.find(countLine("1/2")), std::string::npos) << second.out;
  struct stat after {};
  ASSERT_EQ(::stat((folder + "/out/b.bmp").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "b.bmp was written again";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  Tree withState = expected;
  withState["out/.maskpair-state"] = treeOf(folder).at("out/.maskpair-state");
  EXPECT_EQ(t::differingEntries(treeOf(folder), withState), kNoDifference);
}

// A relative name that Windows' plain form takes for a device is a file of the folder.
TEST_F(WindowsExe, ARelativeDeviceLikeNameIsAFileOfTheFolder) {
  const std::string folder = newFolder("devices");
  const Tree expected = writePictures(folder, {"NUL.png"});
  t::WineProcess tool = desktop->prefix.start(windowsExe(), folder, "", newFolder("io"), {}, {"NUL.png"});
  const WineResult result = tool.finish(kToolSeconds);
  EXPECT_EQ(result.exitStatus, 0) << "standard error:\n" << result.err << "standard output:\n" << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
}

// Started with a console that nobody sees (CREATE_NO_WINDOW, as a service or a build
// tool starts it), its streams on that console or on pipes, and with no console at
// all, the program converts and ends: it never waits for a key that nobody can press.
TEST_F(WindowsExe, NeverWaitsOnAConsoleNobodySees) {
  const std::string launcher = windowsBuildDir() + "/tests/no_window_launcher.exe";
  ASSERT_TRUE(t::fileExists(launcher)) << launcher;
  for (const char* how : {"", "--pipes", "--detached"}) {
    SCOPED_TRACE(*how == '\0' ? "a console without a window" : how);
    const std::string label = *how == '\0' ? "hidden" : how + 2;
    const std::string folder = newFolder(label);
    const Tree expected = writePictures(folder, {"a.png"});
    std::vector<std::string> arguments;
    if (*how != '\0') arguments.emplace_back(how);
    for (const std::string& argument : {std::string("30"), onDriveZ(windowsExe()), onDriveZ(folder)})
      arguments.push_back(argument);
    t::WineProcess tool = desktop->prefix.start(launcher, newFolder("in-" + label), "",
                                                newFolder("io-" + label), {}, arguments);
    const WineResult result = tool.finish(kToolSeconds);
    EXPECT_EQ(result.exitStatus, 0) << "259: still waiting when the launcher gave up\n" << result.out;
    EXPECT_EQ(t::differingEntries(treeOf(folder), expected), kNoDifference);
  }
}

}  // namespace
}  // namespace maskpair::windows_exe
