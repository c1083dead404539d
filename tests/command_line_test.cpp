// The built binary with folders and files on its command line: what it converts, what
// it says, its exit status, the help and the version.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "messages/messages.h"
#include "messages/usage.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/iconv_text.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
namespace ja = maskpair::testing::japanese;
namespace cause = messages::cause;

std::string announced(const std::string& folder) {
  return ja::announcement(folder);
}

// A folder of the kinds of paths a user gives, all below `root`:
//   pics/a.png, pics/b.png   two pictures
//   empty/                   no picture
//   mixed/a.png, mixed/bad.png (text), mixed/sub.png/ (a folder)
//   clash/x.png, clash/x.PNG two sources of one output
//   -x/a.png                 a folder named like an option
//   notes.txt, fifo.png and fifo (FIFOs)
void makePaths(const std::string& root) {
  for (const char* folder : {"pics", "empty", "mixed", "mixed/sub.png", "clash", "-x"}) {
    ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0) << folder;
  }
  for (const char* picture :
       {"pics/a.png", "pics/b.png", "mixed/a.png", "clash/x.png", "clash/x.PNG", "-x/a.png"}) {
    t::writeBytes(root + "/" + picture, t::smallPicturePng());
  }
  t::writeText(root + "/mixed/bad.png", "not a picture\n");
  t::writeText(root + "/notes.txt", "notes\n");
  ASSERT_EQ(::mkfifo((root + "/fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
}

// Runs the tool with `arguments` in `work`, the folder makePaths made.
t::ToolResult runIn(const t::TempDir& work, const std::vector<std::string>& arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = arguments;
  run.environment = std::move(environment);
  return t::runTool(run);
}

struct PathCase {
  const char* label;
  std::vector<std::string> arguments;
  int status;
  std::string out;                    // UTF-8
  std::vector<std::string> errLines;  // UTF-8, in order
  std::vector<std::string> bmps;      // every BMP the run must leave, below the root
};

class Paths : public ::testing::TestWithParam<PathCase> {};

// Each path is taken relative to the folder the tool started in, however many folders
// it has entered before; only what was named is converted.
TEST_P(Paths, ConvertWhatWasNamedAndTellTheStatus) {
  const PathCase& c = GetParam();
  t::TempDir work;
  makePaths(work.path());
  const t::ToolResult result = runIn(work, c.arguments);
  EXPECT_EQ(result.exitStatus, c.status) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(t::linesOf(result.err), c.errLines);
  for (const std::string& bmp : c.bmps) EXPECT_EQ(t::readBytes(work.file(bmp)), t::smallPictureBmp()) << bmp;
  std::size_t bmpsLeft = 0;
  for (const char* folder : {"pics", "empty", "mixed", "clash", "-x", "."}) {
    for (const std::string& name : t::listFolder(work.file(folder) + "/out")) {
      ++bmpsLeft;
      (void)name;
    }
  }
  EXPECT_EQ(bmpsLeft, c.bmps.size()) << "outputs beyond those named";
}

const std::string kFinished(ja::kFinished);
const std::string kNotAPng(ja::kNotAPngFile);

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Paths,
    ::testing::Values(
        PathCase{
            "Folder", {"pics"}, 0, announced("pics") + kFinished, {}, {"pics/out/a.bmp", "pics/out/b.bmp"}},
        PathCase{"FolderWithoutPictures", {"empty"}, 0, announced("empty") + kFinished, {}, {}},
        PathCase{"OneFileAlone", {"pics/b.png"}, 0, kFinished, {}, {"pics/out/b.bmp"}},
        PathCase{"FileBehindADotSlash", {"./-x/a.png"}, 0, kFinished, {}, {"-x/out/a.bmp"}},
        PathCase{"MissingPathBetweenFiles",
                 {"pics/a.png", "missing", "pics/b.png"},
                 1,
                 kFinished,
                 {t::causeLine("missing", cause::kPathNotFound)},
                 {"pics/out/a.bmp", "pics/out/b.bmp"}},
        PathCase{"FolderWithFilesThatFail",
                 {"mixed"},
                 1,
                 announced("mixed") + kNotAPng + kFinished,
                 {t::causeLine("bad.png", cause::kNotAPng)},
                 {"mixed/out/a.bmp"}},
        PathCase{"FileThatFailsAlone",
                 {"mixed/bad.png"},
                 1,
                 kNotAPng + kFinished,
                 {t::causeLine("mixed/bad.png", cause::kNotAPng)},
                 {}},
        PathCase{"FifosAreTurnedAwayUnopened",
                 {"fifo.png", "fifo"},
                 1,
                 kFinished,
                 {t::causeLine("fifo.png", cause::kNotRegularFile),
                  t::causeLine("fifo", cause::kNeitherFolderNorPng)},
                 {}},
        PathCase{"FileThatIsNoPng",
                 {"notes.txt"},
                 1,
                 kFinished,
                 {t::causeLine("notes.txt", cause::kNeitherFolderNorPng)},
                 {}},
        PathCase{"EmptyPath", {""}, 1, kFinished, {t::causeLine("\"\"", cause::kPathEmpty)}, {}},
        PathCase{"PathOfAPageOfBytes",
                 {std::string(4096, 'p')},
                 1,
                 kFinished,
                 {t::causeLine(std::string(4096, 'p'), cause::kPathTooLong)},
                 {}},
        PathCase{"TwoSourcesOfOneOutput",
                 {"clash/x.png", "clash/x.PNG"},
                 1,
                 kFinished,
                 {t::causeLine("clash/x.PNG", cause::kOutputNameTaken)},
                 {"clash/out/x.bmp"}},
        PathCase{"SameFolderTwice",
                 {"pics", "pics"},
                 0,
                 announced("pics") + announced("pics") + kFinished,
                 {},
                 {"pics/out/a.bmp", "pics/out/b.bmp"}},
        PathCase{"SameFileSpeltThreeWays",
                 {"pics/a.png", "./pics/a.png", "pics//a.png"},
                 0,
                 kFinished,
                 {},
                 {"pics/out/a.bmp"}},
        PathCase{"TwoSourcesOfOneOutputInTwoSpellingsOfTheirFolder",
                 {"clash/x.png", "./clash/x.PNG"},
                 1,
                 kFinished,
                 {t::causeLine("./clash/x.PNG", cause::kOutputNameTaken)},
                 {"clash/out/x.bmp"}},
        PathCase{"TwoSourcesOfOneOutputWithAnotherFolderBetween",
                 {"clash/x.png", "pics/a.png", "clash/../clash/x.PNG"},
                 1,
                 kFinished,
                 {t::causeLine("clash/../clash/x.PNG", cause::kOutputNameTaken)},
                 {"clash/out/x.bmp", "pics/out/a.bmp"}},
        PathCase{"FileThenItsFolder",
                 {"pics/a.png", "pics"},
                 0,
                 announced("pics") + kFinished,
                 {},
                 {"pics/out/a.bmp", "pics/out/b.bmp"}},
        PathCase{"RelativePathsAfterAFolder",
                 {"pics", "mixed/a.png", "empty"},
                 0,
                 announced("pics") + announced("empty") + kFinished,
                 {},
                 {"pics/out/a.bmp", "pics/out/b.bmp", "mixed/out/a.bmp"}},
        PathCase{
            "DashDashEndsTheOptions", {"--", "-x"}, 0, announced("-x") + kFinished, {}, {"-x/out/a.bmp"}},
        PathCase{"DashAloneIsAPath", {"-"}, 1, kFinished, {t::causeLine("-", cause::kPathNotFound)}, {}},
        PathCase{"APathUnderAFile",
                 {"pics/a.png/x"},
                 1,
                 kFinished,
                 {t::causeLine("pics/a.png/x", cause::kPathNotFound)},
                 {}},
        PathCase{"FilesOfTwoFoldersOneAfterTheOther",
                 {"pics/a.png", "mixed/a.png"},
                 0,
                 kFinished,
                 {},
                 {"pics/out/a.bmp", "mixed/out/a.bmp"}},
        PathCase{"PathOfTheLongestLengthTaken",
                 {"pics" + std::string(4086, '/') + "a.png"},
                 0,
                 kFinished,
                 {},
                 {"pics/out/a.bmp"}},
        PathCase{"TheMostJobs",
                 {"-j", "256", "pics"},
                 0,
                 announced("pics") + kFinished,
                 {},
                 {"pics/out/a.bmp", "pics/out/b.bmp"}}),
    t::NamedAfterCase());

// A folder that can be entered but not listed, and one that cannot be entered: each
// named with its cause, and the status says so.
TEST(PathsAsOrdinaryUser, FolderThatCannotBeUsedFails) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to run the tool as nobody");
  t::TempDir work;
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  for (const char* folder : {"/unlisted", "/closed"}) ASSERT_EQ(::mkdir(work.file(folder).c_str(), 0777), 0);
  t::writeBytes(work.file("unlisted/a.png"), t::smallPicturePng());
  ASSERT_EQ(::chmod(work.file("unlisted").c_str(), 0333), 0);  // enter and write, not list
  ASSERT_EQ(::chmod(work.file("closed").c_str(), 0), 0);
  t::ToolRun run;
  run.workingDir = work.path();
  run.prefix = t::asNobody();
  run.arguments = {"unlisted", "closed"};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.out, announced("unlisted") + announced("closed") + kFinished);
  EXPECT_EQ(t::linesOf(result.err),
            (std::vector<std::string>{t::causeLine("unlisted", cause::kCannotListFolder),
                                      t::causeLine("closed", cause::kCannotEnterFolder)}));
}

// Started as nobody in a folder nobody may enter (a working folder under /root, as
// after su or in a service): an absolute path converts all the same, and a relative
// one, which only that folder could resolve, is named with its cause.
TEST(PathsAsOrdinaryUser, AbsolutePathsConvertFromAFolderThatCannotBeEntered) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to run the tool as nobody");
  t::TempDir work;
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  const std::string pics = t::resolvedPath(work.path()) + "/pics";
  ASSERT_EQ(::mkdir(pics.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(pics.c_str(), 0777), 0);
  t::writeBytes(pics + "/a.png", t::smallPicturePng());
  t::writeBytes(pics + "/b.png", t::smallPicturePng());
  const std::string locked = work.file("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
  t::ToolRun run;
  run.workingDir = locked;
  run.prefix = t::asNobody();
  run.arguments = {pics, pics + "/b.png", "a.png"};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.out, announced(pics) + kFinished);
  EXPECT_EQ(t::linesOf(result.err),
            (std::vector<std::string>{t::causeLine("a.png", cause::kPathUnreachable)}));
  EXPECT_EQ(t::readBytes(pics + "/out/a.bmp"), t::smallPictureBmp());
  EXPECT_EQ(t::readBytes(pics + "/out/b.bmp"), t::smallPictureBmp());
}

// A folder and a source in it named on one command line, in either order: the source
// is converted once, and the clash rule holds between the folder's sources and it.
TEST(PathsGiven, AFolderAndASourceInItAreOneBatchForTheClashRule) {
  const t::Bytes lower = t::encodePng(t::rgbaPicture(1, 1, {{1, 2, 3, 255}}));
  const t::Bytes upper = t::encodePng(t::rgbaPicture(1, 1, {{7, 8, 9, 255}}));
  for (const bool fileFirst : {false, true}) {
    SCOPED_TRACE(fileFirst ? "the file first" : "the folder first");
    t::TempDir work;
    ASSERT_EQ(::mkdir(work.file("d").c_str(), 0755), 0);
    t::writeBytes(work.file("d/a.png"), lower);
    t::writeBytes(work.file("d/a.PNG"), upper);
    const t::ToolResult result = runIn(work, fileFirst ? std::vector<std::string>{"d/a.PNG", "d"}
                                                       : std::vector<std::string>{"d", "d/a.PNG"});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, announced("d") + kFinished);
    // One of the two keeps the name, the other is refused; whichever the folder lists
    // first, unless the file was named before it.
    const std::vector<std::string> lines = t::linesOf(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    const bool upperRefused = lines[0] == t::causeLine("a.PNG", cause::kOutputNameTaken);
    if (fileFirst) {
      EXPECT_FALSE(upperRefused) << lines[0];
    }
    if (!upperRefused) {
      EXPECT_EQ(lines[0], t::causeLine("a.png", cause::kOutputNameTaken));
    }
    EXPECT_EQ(t::readBytes(work.file("d/out/a.bmp")),
              t::expectedMaskPairBmp(1, 1, {upperRefused ? t::Bgra{1, 2, 3, 255} : t::Bgra{7, 8, 9, 255}}));
  }
}

// An absolute path is announced as it was given.
TEST(PathsGiven, AbsoluteFolderIsAnnouncedAsGiven) {
  t::TempDir work;
  const std::string pics = t::resolvedPath(work.path()) + "/pics";
  ASSERT_EQ(::mkdir(pics.c_str(), 0755), 0);
  t::writeBytes(pics + "/a.png", t::smallPicturePng());
  t::ToolRun run;
  run.arguments = {pics};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, announced(pics) + kFinished);
  EXPECT_EQ(t::readBytes(pics + "/out/a.bmp"), t::smallPictureBmp());
}

// With a path there is no question: a folder's path waiting on standard input is
// never taken, whatever standard input is.
TEST(PathsGiven, StandardInputIsNeverRead) {
  t::TempDir work;
  makePaths(work.path());
  for (const t::InputKind kind : {t::InputKind::Pipe, t::InputKind::RegularFile, t::InputKind::DevNull}) {
    SCOPED_TRACE(static_cast<int>(kind));
    t::ToolRun run;
    run.workingDir = work.path();
    run.inputKind = kind;
    run.input = work.file("clash") + "\n";  // the decoy
    run.arguments = {"empty"};
    const t::ToolResult result = t::runTool(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, announced("empty") + kFinished);
    EXPECT_FALSE(t::folderExists(work.file("clash/out")));
  }
}

// At a terminal, with a path: no pause, no prompt; the run ends by itself.
TEST(PathsGiven, NoPauseAtATerminal) {
  t::TempDir work;
  makePaths(work.path());
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = work.path();
  run.arguments = {"pics"};
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForExit()) << "waited for a key: " << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.screen().find(std::string(ja::kPausePrompt)), std::string::npos) << session.screen();
  EXPECT_EQ(t::readBytes(work.file("pics/out/a.bmp")), t::smallPictureBmp());
}

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string option;
  std::string_view cause = messages::usage::kUnknownOption;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// A command line the tool cannot take converts nothing, says why in one line and
// where help is in another, and ends with status 2.
TEST_P(UsageErrors, ConvertNothingAndEndWithStatusTwo) {
  const UsageCase& c = GetParam();
  t::TempDir work;
  makePaths(work.path());
  const t::ToolResult result = runIn(work, c.arguments);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(t::linesOf(result.err), (std::vector<std::string>{t::causeLine("maskpair: " + c.option, c.cause),
                                                              t::utf8FromSjis(messages::usage::kHint.substr(
                                                                  0, messages::usage::kHint.size() - 1))}));
  EXPECT_FALSE(t::folderExists(work.file("pics/out")));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    ::testing::Values(
        UsageCase{"UnknownShortOption", {"pics", "-x"}, "-x"},
        UsageCase{"UnknownLongOption", {"--jobz", "pics"}, "--jobz"},
        UsageCase{"OptionGluedToHelp", {"--help=all"}, "--help=all"},
        UsageCase{"JobsWithoutItsValue", {"pics", "-j"}, "-j", messages::usage::kMissingValue},
        UsageCase{"NoJobs", {"-j", "0", "pics"}, "-j 0", messages::usage::kBadValue},
        UsageCase{"JobsBeyondAny", {"--jobs=257", "pics"}, "--jobs=257", messages::usage::kBadValue},
        UsageCase{"JobsNotANumber", {"-jx", "pics"}, "-jx", messages::usage::kBadValue},
        UsageCase{"JobsWithATrail", {"-j", "2x", "pics"}, "-j 2x", messages::usage::kBadValue},
        UsageCase{"JobsAsAList", {"--jobs=4,5", "pics"}, "--jobs=4,5", messages::usage::kBadValue},
        UsageCase{"AUsageErrorBeforeTheHelp", {"-x", "--help"}, "-x"},
        UsageCase{"WatchWithoutAPath", {"-r", "-w"}, "-w", messages::usage::kNeedsPath},
        UsageCase{"LongWatchWithoutAPath", {"--watch", "-j", "2"}, "--watch", messages::usage::kNeedsPath}),
    t::NamedAfterCase());

struct HelpCase {
  const char* label;
  std::vector<std::string> arguments;
  const char* lcAll;
  bool help;  // else the version
};

class HelpAndVersion : public ::testing::TestWithParam<HelpCase> {};

// The usage in Japanese then English, in the locale's codeset, and the version; both
// on standard output with status 0, and nothing converted even when paths are given.
TEST_P(HelpAndVersion, AreShownOnStandardOutput) {
  const HelpCase& c = GetParam();
  MASKPAIR_REQUIRE_LOCALE(c.lcAll);
  t::TempDir work;
  makePaths(work.path());
  const t::ToolResult result = runIn(work, c.arguments, {{"LC_ALL", c.lcAll}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  if (!c.help) {
    EXPECT_EQ(result.out, "maskpair " MASKPAIR_VERSION "\n");
  } else if (std::string(c.lcAll) == "ja_JP.SJIS") {
    EXPECT_EQ(result.out, std::string(messages::kUsage));
  } else {
    EXPECT_EQ(result.out, t::utf8FromSjis(messages::kUsage));
    EXPECT_NE(result.out.find("使い方: maskpair [オプション]... [パス]..."), std::string::npos);
    EXPECT_NE(result.out.find("\nUsage: maskpair [OPTION]... [PATH]...\n"), std::string::npos);
  }
  EXPECT_FALSE(t::folderExists(work.file("pics/out")));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HelpAndVersion,
                         ::testing::Values(HelpCase{"LongHelp", {"--help"}, "C.UTF-8", true},
                                           HelpCase{"ShortHelpAfterAPath", {"pics", "-h"}, "C.UTF-8", true},
                                           HelpCase{"HelpInShiftJis", {"--help"}, "ja_JP.SJIS", true},
                                           HelpCase{"LongVersion", {"--version"}, "C.UTF-8", false},
                                           HelpCase{"ShortVersion", {"-V", "pics"}, "C.UTF-8", false}),
                         t::NamedAfterCase());

// Files whose folder is removed after the run began, while it converts an earlier
// path, are each named by the path given, with their cause; the status tells it.
TEST(PathsGiven, FilesWhoseFolderWentAwayAreNamedAsGiven) {
  t::TempDir work;
  makePaths(work.path());
  ASSERT_EQ(::mkdir(work.file("gone").c_str(), 0755), 0);
  t::writeBytes(work.file("gone/x.png"), t::smallPicturePng());
  t::HeldFile held(work.file("pics/a.png"));
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  std::thread holder([&] {
    if (!t::pollUntil([&held] { return held.asked(); })) return;
    t::removeTree(work.file("gone"));
    held.release();
  });
  const t::ToolResult result = runIn(work, {"pics", "gone/x.png"});
  holder.join();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(t::linesOf(result.err), std::vector<std::string>{t::causeLine("gone/x.png", cause::kCannotOpen)});
  EXPECT_EQ(t::readBytes(work.file("pics/out/a.bmp")), t::smallPictureBmp());
}

// A file under a lease (a file server's delegation or oplock) is waited for: its
// holder is told, lets go, and the file converts, as any other program would read it.
TEST(LeasedFile, IsReadOnceItsHolderLetsGo) {
  t::TempDir work;
  makePaths(work.path());
  t::HeldFile held(work.file("pics/a.png"));
  if (!held.held()) GTEST_SKIP() << "this file system takes no lease";
  // The holder lets go when asked, as a server breaking its lease does.
  std::thread holder([&held] {
    if (t::pollUntil([&held] { return held.asked(); })) held.release();
  });
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = {"pics"};
  const t::ToolResult result = t::runTool(run);
  holder.join();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::readBytes(work.file("pics/out/a.bmp")), t::smallPictureBmp());
  EXPECT_EQ(t::readBytes(work.file("pics/out/b.bmp")), t::smallPictureBmp());
}

}  // namespace
}  // namespace maskpair
