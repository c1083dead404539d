// The built tool as a script drives it: the folder named on standard input, and the
// whole of standard output compared byte for byte under each kind of locale.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/iconv_text.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace japanese = testing::japanese;
using testing::Bgra;
using testing::listFolder;
using testing::readBytes;
using testing::ToolResult;
using testing::ToolRun;
using testing::writeBytes;
using testing::writeText;

const std::vector<Bgra> kPixels = {{10, 20, 30, 0}, {40, 50, 60, 200}};

// A fresh folder to start the tool in, its path free of links so that it is the
// spelling the tool announces.
class ConsoleRun : public ::testing::Test {
 protected:
  std::string top() const { return testing::resolvedPath(temp_.path()); }

  // A folder holding one good picture and two files that are not PNG files.
  std::string makeBatchFolder(const std::string& name) {
    const std::string folder = top() + "/" + name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    writeBytes(folder + "/a.png", testing::encodePng(testing::rgbaPicture(2, 1, kPixels)));
    writeText(folder + "/notes.png", "plain text\n");
    writeText(folder + "/empty.PNG", "");
    return folder;
  }

  ToolResult run(const std::string& input,
                 std::vector<std::pair<std::string, std::string>> environment = {}) {
    ToolRun tool;
    tool.workingDir = top();
    tool.input = input;
    tool.environment = std::move(environment);
    return testing::runTool(tool);
  }

 private:
  testing::TempDir temp_;
};

// How the console texts reach a reader under one locale.
struct LocaleCase {
  const char* label;
  const char* lcAll;
  const char* shownAs;  // the codeset the texts come out in; null: the stored bytes unchanged
};

struct FolderNameCase {
  const char* label;
  std::string name;
};

class WholeOutput : public ConsoleRun,
                    public ::testing::WithParamInterface<std::tuple<LocaleCase, FolderNameCase>> {};

TEST_P(WholeOutput, IsExactlyTheTextsWithThePathVerbatim) {
  const auto& [locale, folderName] = GetParam();
  MASKPAIR_REQUIRE_LOCALE(locale.lcAll);
  const std::string folder = makeBatchFolder(folderName.name);

  const ToolResult result = run(folder + "\n", {{"LC_ALL", locale.lcAll}});

  // Each text as the reader's codeset has it; the path's own bytes between them.
  const char* shownAs = locale.shownAs;  // a structured binding cannot be captured in C++17
  const auto shown = [shownAs](std::string_view stored, std::string_view utf8) {
    return shownAs == nullptr ? std::string(stored) : testing::convertText(utf8, "UTF-8", shownAs);
  };
  const std::string expected =
      shown(messages::kAnnouncementBeforePath, japanese::kAnnouncementBeforePath) + folder +
      shown(messages::kAnnouncementAfterPath, japanese::kAnnouncementAfterPath) +
      shown(messages::kNotAPngFile, japanese::kNotAPngFile) +
      shown(messages::kNotAPngFile, japanese::kNotAPngFile) + shown(messages::kFinished, japanese::kFinished);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");  // no prompt and no pause without a terminal
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(listFolder(folder + "/out"), std::vector<std::string>{"a.bmp"});
  EXPECT_EQ(readBytes(folder + "/out/a.bmp"), testing::expectedMaskPairBmp(2, 1, kPixels));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, WholeOutput,
    ::testing::Combine(::testing::Values(LocaleCase{"CUtf8", "C.UTF-8", "UTF-8"},
                                         LocaleCase{"JapaneseUtf8", "ja_JP.UTF-8", "UTF-8"},
                                         LocaleCase{"ShiftJis", "ja_JP.SJIS", nullptr},
                                         LocaleCase{"EucJp", "ja_JP.EUC-JP", "EUC-JP"},
                                         // No Japanese in these: UTF-8 rather than question marks.
                                         LocaleCase{"Latin1", "en_US.ISO-8859-1", "UTF-8"},
                                         LocaleCase{"PlainC", "C", "UTF-8"}),
                       ::testing::Values(FolderNameCase{"Plain", "pictures"},
                                         FolderNameCase{"PercentSigns", "100% %s%n%d %%"},
                                         FolderNameCase{"NonAsciiBytes", "写真 \xff\xfe\x81"})),
    [](const ::testing::TestParamInfo<WholeOutput::ParamType>& param) {
      return std::string(std::get<0>(param.param).label) + "_" + std::get<1>(param.param).label;
    });

struct CancelCase {
  const char* label;
  std::string input;
  testing::InputKind inputKind;
};

class Cancel : public ConsoleRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, EndsSilentlyWithStatusZero) {
  const CancelCase& c = GetParam();
  // The folder the tool starts in holds a picture: nothing may be converted.
  writeBytes(top() + "/a.png", testing::encodePng(testing::rgbaPicture(2, 1, kPixels)));
  ToolRun tool;
  tool.workingDir = top();
  tool.input = c.input;
  tool.inputKind = c.inputKind;
  const ToolResult result = testing::runTool(tool);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(listFolder(top()), std::vector<std::string>{"a.png"});
}

INSTANTIATE_TEST_SUITE_P(Inputs, Cancel,
                         ::testing::Values(CancelCase{"EmptyLine", "\n", testing::InputKind::Pipe},
                                           CancelCase{"EmptyWindowsLine", "\r\n", testing::InputKind::Pipe},
                                           CancelCase{"EndOfInput", "", testing::InputKind::Pipe},
                                           CancelCase{"EmptyFile", "", testing::InputKind::RegularFile},
                                           CancelCase{"ClosedInput", "", testing::InputKind::Closed}),
                         testing::NamedAfterCase());

TEST_F(ConsoleRun, LineNamingNoFolderGivesThePathError) {
  writeBytes(top() + "/a.png", testing::encodePng(testing::rgbaPicture(2, 1, kPixels)));
  ASSERT_EQ(::symlink("nowhere", (top() + "/dangling").c_str()), 0);
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"missing", top() + "/missing"},
      {"regular file", top() + "/a.png"},
      {"dangling link", top() + "/dangling"},
      {"below a file", top() + "/a.png/x"},
      {"blanks", "   "},
  };
  for (const auto& [label, line] : lines) {
    SCOPED_TRACE(label);
    const ToolResult result = run(line + "\n");
    EXPECT_EQ(result.out, japanese::kPathError);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
  EXPECT_EQ(listFolder(top()), (std::vector<std::string>{"a.png", "dangling"}));
}

TEST_F(ConsoleRun, PathErrorUnderShiftJisIsTheStoredBytes) {
  MASKPAIR_REQUIRE_LOCALE("ja_JP.SJIS");
  const ToolResult result = run(top() + "/missing\n", {{"LC_ALL", "ja_JP.SJIS"}});
  EXPECT_EQ(result.out, messages::kPathError);
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(ConsoleRun, AnnouncedPathHasLinksAndDotsResolved) {
  const std::string folder = makeBatchFolder("real");
  ASSERT_EQ(::mkdir((top() + "/other").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(folder.c_str(), (top() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("real", (top() + "/relative-link").c_str()), 0);
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"link", top() + "/link\n"},
      {"link given relative to the tool's folder", "relative-link\n"},
      {"dot-dot", top() + "/other/../real\n"},
      {"dots and slashes", "./other/..//real/.\n"},
      {"trailing slash", top() + "/real/\n"},
      {"last line without a newline", top() + "/real"},
  };
  for (const auto& [label, input] : inputs) {
    SCOPED_TRACE(label);
    testing::removeTree(folder + "/out");
    const ToolResult result = run(input);
    EXPECT_EQ(result.out, japanese::announcement(folder) + std::string(japanese::kNotAPngFile) +
                              std::string(japanese::kNotAPngFile) + std::string(japanese::kFinished));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(listFolder(folder + "/out"), std::vector<std::string>{"a.bmp"});
  }
  EXPECT_EQ(listFolder(top() + "/other"), std::vector<std::string>{});
}

// `maskpair 2>&1 | tee log`: each message goes out as it is made, so one reader of
// both streams sees the run in its own order, the cause line between the announcement
// and the closing text.
TEST_F(ConsoleRun, OneReaderOfBothStreamsSeesTheMessagesInTheirOrder) {
  const std::string folder = top() + "/one";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((folder + "/x.png").c_str(), 0644), 0);
  ToolRun tool;
  tool.workingDir = top();
  tool.input = folder + "\n";
  tool.errReader = testing::ReaderKind::SameAsOutput;
  const ToolResult result = testing::runTool(tool);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, japanese::announcement(folder) +
                            "x.png: " + testing::utf8FromSjis(messages::cause::kNotRegularFile) +
                            std::string(japanese::kFinished));
}

// Nobody reading standard output or standard error any more (`maskpair | head -c1`)
// or no such stream at all: every file is still converted, and the run ends as usual.
struct GoneReaderCase {
  const char* label;
  testing::ReaderKind out;
  testing::ReaderKind err;
};

class GoneReader : public ConsoleRun, public ::testing::WithParamInterface<GoneReaderCase> {};

TEST_P(GoneReader, EndsNothing) {
  const GoneReaderCase& c = GetParam();
  const std::string folder = top() + "/many";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  constexpr int kPictures = 40;
  for (int i = 0; i < kPictures; ++i) {
    writeBytes(folder + "/" + std::to_string(i) + ".png",
               testing::encodePng(testing::rgbaPicture(2, 1, kPixels)));
    // Something to say on both streams all along the run.
    writeText(folder + "/" + std::to_string(i) + "-text.png", "plain text\n");
    ASSERT_EQ(::mkfifo((folder + "/" + std::to_string(i) + "-fifo.png").c_str(), 0644), 0);
  }
  ToolRun tool;
  tool.workingDir = top();
  tool.input = folder + "\n";
  tool.outReader = c.out;
  tool.errReader = c.err;
  const ToolResult result = testing::runTool(tool);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::string> expected;
  for (int i = 0; i < kPictures; ++i) expected.push_back(std::to_string(i) + ".bmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listFolder(folder + "/out"), expected);
  // Also no message found its way into a bitmap through a descriptor left free.
  for (const std::string& name : listFolder(folder + "/out")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBytes(folder + "/out/" + name), testing::expectedMaskPairBmp(2, 1, kPixels));
  }
  if (c.out == testing::ReaderKind::Collects) {
    EXPECT_EQ(result.out.rfind(std::string(japanese::kFinished)),
              result.out.size() - japanese::kFinished.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GoneReader,
    ::testing::Values(
        GoneReaderCase{"OutputReaderGone", testing::ReaderKind::Gone, testing::ReaderKind::Collects},
        GoneReaderCase{"ErrorReaderGone", testing::ReaderKind::Collects, testing::ReaderKind::Gone},
        GoneReaderCase{"BothReadersGone", testing::ReaderKind::Gone, testing::ReaderKind::Gone},
        GoneReaderCase{"OutputClosed", testing::ReaderKind::Closed, testing::ReaderKind::Collects},
        GoneReaderCase{"ErrorClosed", testing::ReaderKind::Collects, testing::ReaderKind::Closed},
        GoneReaderCase{"BothClosed", testing::ReaderKind::Closed, testing::ReaderKind::Closed}),
    testing::NamedAfterCase());

// Standard error a pipe that another program left non-blocking and that is not read
// until it is full: the tool waits for room, and every cause line arrives.
TEST_F(ConsoleRun, ANonBlockingReaderThatFallsBehindLosesNoLine) {
  const std::string folder = top() + "/notes";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  constexpr int kFiles = 1500;
  const std::string stem(80, 'n');
  for (int i = 0; i < kFiles; ++i)
    writeText(folder + "/" + stem + std::to_string(i) + ".png", "not a picture\n");
  int errPipe[2];
  ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(errPipe[1], F_SETFL, O_NONBLOCK), 0);  // the open file the tool shares
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = testing::startChild({testing::toolPath(), folder}, [&] {
    testing::redirectStandardStreams(null, null, errPipe[1]);
    return true;
  });
  ASSERT_GT(child, 0);
  ::close(errPipe[1]);
  ::close(null);
  // Not read until the pipe is about full (each line is written whole into one of its
  // pages, whose ends are left unused): the tool meets refused writes there.
  const int full = ::fcntl(errPipe[0], F_GETPIPE_SZ) - 8192;
  int queued = 0;
  for (int look = 0; look < 6000 && queued < full; ++look) {
    ASSERT_EQ(::ioctl(errPipe[0], FIONREAD, &queued), 0);
    if (queued < full) ::usleep(5000);
  }
  EXPECT_GE(queued, full) << "the pipe never filled";
  std::string err;
  char buffer[65536];
  for (ssize_t got; (got = ::read(errPipe[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    ASSERT_GT(got, 0);
    err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), kFiles);
}

}  // namespace
}  // namespace maskpair
