// Pieces of the platform layer on their own: which entries a folder offers, how a
// named folder becomes a path, and how the stored texts reach each kind of locale.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/linux/console_folder_browser.h"
#include "platform/linux/display_probe.h"
#include "platform/linux/sjis_text.h"
#include "platform/linux/terminal_escape.h"
#include "platform/output_folder.h"
#include "platform/png_entries.h"
#include "tests/support/case_name.h"
#include "tests/support/display_stand_in.h"
#include "tests/support/files.h"
#include "tests/support/iconv_text.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace japanese = testing::japanese;
using testing::writeText;

// The room an output folder tells is what its file system lets this user take: the
// workers write ahead of their turn only on its word.
class OutputFolderRoom : public testing::InTempDir {};

TEST_F(OutputFolderRoom, IsWhatTheFileSystemLeavesTheUserAndNoneWithoutAFolder) {
  const OutputFolder out("out");
  ASSERT_EQ(out.outcome(), OutputFolderOutcome::Ready);
  struct statvfs disk {};
  ASSERT_EQ(::statvfs("out", &disk), 0);
  const std::uint64_t told = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  const std::uint64_t room = out.freeBytes();
  EXPECT_GT(room, 0u);
  // Others may write to the disk meanwhile.
  EXPECT_LT(room > told ? room - told : told - room, std::uint64_t{256} << 20) << room << " " << told;
  const OutputFolder missing("missing", MissingFolder::Refuse);
  EXPECT_EQ(missing.freeBytes(), 0u);
}

class PngEntries : public testing::InTempDir {};

TEST_F(PngEntries, EveryMatchingEntryInTheFoldersOwnOrder) {
  for (const char* name : {"a.png", "B.PNG", "c.Png", ".png", ".hidden.png", "d.png.bak", "e.pngx", "png",
                           "f.pn", "g.apng.txt", "h png"}) {
    writeText(name, "x");
  }
  ASSERT_EQ(::mkdir("sub.png", 0755), 0);
  ASSERT_EQ(::mkdir("plain", 0755), 0);
  ASSERT_EQ(::symlink("plain", "to-folder.png"), 0);
  ASSERT_EQ(::symlink("a.png", "to-file.PNG"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling.png"), 0);
  ASSERT_EQ(::mkfifo("pipe.png", 0644), 0);
  writeText(std::string(251, 'l') + ".png", "x");  // the longest name a folder holds

  // Name -> whether it must be marked as a folder.
  std::map<std::string, bool> expected = {
      {"a.png", false},
      {"B.PNG", false},
      {"c.Png", false},
      {".png", false},
      {".hidden.png", false},
      {"sub.png", true},
      {"to-folder.png", true},
      {"to-file.PNG", false},
      {"dangling.png", false},
      {"pipe.png", false},
      {std::string(251, 'l') + ".png", false},
  };

  const std::vector<DirectoryEntry> entries = listPngEntries().entries;
  std::map<std::string, bool> listed;
  for (const DirectoryEntry& entry : entries) {
    EXPECT_TRUE(listed.emplace(entry.name, entry.isFolder).second) << "listed twice: " << entry.name;
  }
  EXPECT_EQ(listed, expected);

  // Not sorted: the order is the folder's own, as reading it gives the names.
  std::vector<std::string> folderOrder;
  DIR* folder = ::opendir(".");
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    if (expected.count(entry->d_name) != 0) folderOrder.push_back(entry->d_name);
  }
  ::closedir(folder);
  std::vector<std::string> listedOrder;
  for (const DirectoryEntry& entry : entries) listedOrder.push_back(entry.name);
  EXPECT_EQ(listedOrder, folderOrder);
}

TEST_F(PngEntries, FolderThatCannotBeReadGivesNothing) {
  const std::string here = testing::currentFolder();
  ASSERT_EQ(::mkdir("doomed", 0755), 0);
  writeText("doomed/a.png", "x");
  ASSERT_EQ(::chdir("doomed"), 0);
  ASSERT_EQ(::unlink("a.png"), 0);
  ASSERT_EQ(::rmdir((here + "/doomed").c_str()), 0);  // the current folder is gone
  EXPECT_TRUE(listPngEntries().entries.empty());
  ASSERT_EQ(::chdir(here.c_str()), 0);
}

TEST(PngExtension, LastFourBytesWithoutRegardToCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.png", true},      {"A.PNG", true},   {"a.pNg", true},   {".png", true},
      {"写真.png", true},   {"png", false},    {"a.png ", false}, {"a.pn", false},
      {"a.png.bak", false}, {"a.pngx", false}, {"a_png", false},  {"", false},
  };
  for (const auto& [name, matches] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(hasPngExtension(name), matches);
  }
}

class FolderChoiceFromItem : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    here_ = testing::resolvedPath(dir());
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    ASSERT_EQ(::mkdir("sub/deeper", 0755), 0);
    writeText("file", "x");
    ASSERT_EQ(::symlink("sub", "link"), 0);
    ASSERT_EQ(::symlink("file", "file-link"), 0);
    ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(::symlink("loop", "loop"), 0);
  }
  std::string here_;
};

TEST_F(FolderChoiceFromItem, ExistingFolderGivesItsResolvedAbsolutePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".", here_},
      {"sub", here_ + "/sub"},
      {"sub/", here_ + "/sub"},
      {"./sub//deeper/", here_ + "/sub/deeper"},
      {"sub/deeper/../../sub", here_ + "/sub"},
      {"link", here_ + "/sub"},
      {"link/deeper", here_ + "/sub/deeper"},
      {here_ + "/link/../sub", here_ + "/sub"},
      {"/", "/"},
  };
  for (const auto& [item, path] : cases) {
    SCOPED_TRACE(item);
    const FolderChoice choice = folderChoiceFromItem(item.c_str());
    EXPECT_EQ(choice.kind, FolderChoiceKind::Chosen);
    EXPECT_EQ(choice.path, path);
  }
}

TEST_F(FolderChoiceFromItem, AnythingElseHasNoPath) {
  for (const char* item :
       {"file", "file-link", "dangling", "loop", "missing", "sub/missing", "file/sub", ""}) {
    SCOPED_TRACE(item);
    const FolderChoice choice = folderChoiceFromItem(item);
    EXPECT_EQ(choice.kind, FolderChoiceKind::NoPath);
    EXPECT_EQ(choice.path, "");
  }
}

// The console browser reading from a pipe that stands for standard input.
class ConsoleBrowser : public testing::InTempDir {
 protected:
  FolderChoice browse(const std::string& input, std::string* promptShown = nullptr) {
    int in[2];
    int prompt[2];
    if (::pipe(in) != 0 || ::pipe(prompt) != 0) {
      ADD_FAILURE() << "no pipes";
      return {FolderChoiceKind::NoPath, "<no pipe>"};
    }
    // The inputs here fit a pipe's buffer whole.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    FolderChoice choice = browseForFolderOnConsole(in[0], promptShown != nullptr ? prompt[1] : -1, "choose:");
    ::close(prompt[1]);
    rest_ = drain(in[0]);
    const std::string shown = drain(prompt[0]);
    if (promptShown != nullptr) *promptShown = shown;
    return choice;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
  }
  std::string rest_;  // what the browser left unread
};

TEST_F(ConsoleBrowser, OneLineIsTheChoice) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  const std::string here = testing::resolvedPath(dir());
  struct Case {
    std::string input;
    FolderChoiceKind kind;
    std::string path;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"", FolderChoiceKind::Cancelled, "", ""},
      {"\n", FolderChoiceKind::Cancelled, "", ""},
      {"\r\n", FolderChoiceKind::Cancelled, "", ""},
      {"\nsub\n", FolderChoiceKind::Cancelled, "", "sub\n"},
      {"sub\n", FolderChoiceKind::Chosen, here + "/sub", ""},
      {"sub\r\n", FolderChoiceKind::Chosen, here + "/sub", ""},
      {"sub", FolderChoiceKind::Chosen, here + "/sub", ""},
      {"sub\nmore\n", FolderChoiceKind::Chosen, here + "/sub", "more\n"},
      {"missing\n", FolderChoiceKind::NoPath, "", ""},
      {" sub\n", FolderChoiceKind::NoPath, "", ""},
      {std::string("sub\0/x\n", 7), FolderChoiceKind::NoPath, "", ""},
      // No path the system takes is this long: refused once one byte more than the
      // longest is read, and nothing after that is taken.
      {std::string(PATH_MAX - 1, 'a') + "\n", FolderChoiceKind::NoPath, "", ""},
      {std::string(PATH_MAX + 2, 'a') + "\nsub\n", FolderChoiceKind::NoPath, "", "a\nsub\n"},
      {std::string(3 * PATH_MAX, 'a'), FolderChoiceKind::NoPath, "", std::string(2 * PATH_MAX - 1, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    const FolderChoice choice = browse(c.input);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(rest_, c.rest);
  }
}

// A folder whose path is nearly as long as the system takes is still chosen.
TEST_F(ConsoleBrowser, LongestPathsAreTaken) {
  const std::string level(199, 'd');
  std::string path;
  while (path.size() + level.size() + dir().size() + 2 < PATH_MAX) {
    path += (path.empty() ? "" : "/") + level;
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path.size();
  }
  const std::string absolute = testing::resolvedPath(dir()) + "/" + path;
  for (const std::string& line : {path + "\r\n", absolute + "\n"}) {
    SCOPED_TRACE(line.size());
    const FolderChoice choice = browse(line);
    EXPECT_EQ(choice.kind, FolderChoiceKind::Chosen);
    EXPECT_EQ(choice.path, absolute);
  }
}

TEST_F(ConsoleBrowser, PromptIsTheTitleOnALineOfItsOwn) {
  std::string prompt;
  browse("\n", &prompt);
  EXPECT_EQ(prompt, "choose:\n");
}

// Switches the whole process to a locale for one test and back after.
class InLocale {
 public:
  explicit InLocale(const char* name) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    previous_ = previous != nullptr ? previous : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~InLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

struct CodesetCase {
  const char* label;
  const char* locale;
  const char* shownAs;  // the codeset the texts come out in; null: the stored bytes unchanged
};

class SjisTextIn : public ::testing::TestWithParam<CodesetCase> {};

TEST_P(SjisTextIn, TextsReachTheLocalesCodeset) {
  const CodesetCase& c = GetParam();
  MASKPAIR_REQUIRE_LOCALE(c.locale);
  InLocale locale(c.locale);
  ASSERT_TRUE(locale.ok());
  const SjisText text;
  const std::vector<std::pair<std::string_view, std::string_view>> texts = {
      {messages::kBrowserTitle, japanese::kBrowserTitle}, {messages::kPathError, japanese::kPathError},
      {messages::kFinished, japanese::kFinished},         {messages::kNotAPngFile, japanese::kNotAPngFile},
      {messages::kPausePrompt, japanese::kPausePrompt},
  };
  for (const auto& [stored, utf8] : texts) {
    SCOPED_TRACE(std::string(utf8));
    EXPECT_EQ(text.toLocale(stored),
              c.shownAs == nullptr ? std::string(stored) : testing::convertText(utf8, "UTF-8", c.shownAs));
  }
  EXPECT_EQ(text.toLocale(""), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, SjisTextIn,
                         ::testing::Values(CodesetCase{"CUtf8", "C.UTF-8", "UTF-8"},
                                           CodesetCase{"JapaneseUtf8", "ja_JP.UTF-8", "UTF-8"},
                                           CodesetCase{"ShiftJis", "ja_JP.SJIS", nullptr},
                                           CodesetCase{"EucJp", "ja_JP.EUC-JP", "EUC-JP"},
                                           // No Japanese in these: UTF-8 rather than question marks.
                                           CodesetCase{"Latin1", "en_US.ISO-8859-1", "UTF-8"},
                                           CodesetCase{"C", "C", "UTF-8"},
                                           CodesetCase{"Posix", "POSIX", "UTF-8"}),
                         testing::NamedAfterCase());

TEST(SjisText, ByteThatReadsAsNothingBecomesAQuestionMark) {
  InLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  const SjisText text;
  // A lead byte with nothing after it, and one that starts no character at all: the
  // rest of the text still comes out.
  EXPECT_EQ(text.toLocale("\x8f\x49\x97\xb9\x81"), "終了?");
  EXPECT_EQ(text.toLocale("a\xa0z"), "a?z");
  // A lead and a trail byte that name no character: one question mark for both.
  EXPECT_EQ(text.toLocale("\x85\x40x"), "?x");
}

TEST(SjisText, CharacterTheCodesetLacksBecomesOneQuestionMark) {
  MASKPAIR_REQUIRE_LOCALE("ja_JP.EUC-JP");
  InLocale locale("ja_JP.EUC-JP");
  ASSERT_TRUE(locale.ok());
  const SjisText text;
  // A circled one, which CP932 has and EUC-JP has not, between two kanji.
  EXPECT_EQ(text.toLocale("\x8f\x49\x87\x40\x97\xb9"), testing::convertText("終?了", "UTF-8", "EUC-JP"));
}

// Whether a display answers, for each form of name; "{live}" stands for a stand-in
// display's number, "{dead}" for one nobody serves.
TEST(DisplayProbe, EachFormOfXDisplayName) {
  const testing::StandInXDisplay live;
  ASSERT_FALSE(live.name().empty());
  const std::string liveNumber = live.name().substr(1);
  const int deadNumber = testing::unservedXDisplayNumber();
  ASSERT_GE(deadNumber, 0);
  const std::string dead = std::to_string(deadNumber);
  // The highest number whose TCP port exists is 65535 - 6000.
  const int deadFiveDigits = testing::unservedXDisplayNumber(10000, 10999);
  ASSERT_GE(deadFiveDigits, 0);
  const std::vector<std::pair<std::string, DisplayState>> cases = {
      {":" + liveNumber, DisplayState::Reachable},
      {":" + liveNumber + ".0", DisplayState::Reachable},
      {"unix:" + liveNumber, DisplayState::Reachable},
      {":" + dead, DisplayState::Unreachable},
      {":" + dead + ".1", DisplayState::Unreachable},
      {"unix:" + dead, DisplayState::Unreachable},
      {"localhost:" + dead + ".0", DisplayState::Unreachable},
      {"127.0.0.1:" + dead, DisplayState::Unreachable},
      {"[::1]:" + dead, DisplayState::Unreachable},
      {":" + std::to_string(deadFiveDigits), DisplayState::Unreachable},
      {"localhost:59535", DisplayState::Unreachable},
      {"localhost:59536", DisplayState::Unknown},
      // Forms left to the dialog's own library.
      {"tcp/localhost:" + dead, DisplayState::Unknown},
      // Another machine: never connected to, nor its name looked up.
      {"sprites.example:" + dead, DisplayState::Unknown},
      {"192.0.2.1:" + dead, DisplayState::Unknown},
      // Another machine's address with "127." further on.
      {"192.0.2.127:" + dead, DisplayState::Unknown},
      {"10.127.0.1:" + dead, DisplayState::Unknown},
      {"127.0.0.1.example:" + dead, DisplayState::Unknown},
      {"host::" + dead, DisplayState::Unknown},
      {"/tmp/.X11-unix/X" + dead, DisplayState::Unknown},
      {":99999999", DisplayState::Unknown},
      // Names that no X client accepts: without a display number after the last
      // colon, or with more than a screen number after it.
      {"no-colon", DisplayState::Unreachable},
      {":", DisplayState::Unreachable},
      {":x", DisplayState::Unreachable},
      {":" + dead + "x", DisplayState::Unreachable},
      {":" + dead + ".", DisplayState::Unreachable},
      {":" + dead + ".x", DisplayState::Unreachable},
      {":" + dead + ".0.0", DisplayState::Unreachable},
      {"localhost:", DisplayState::Unreachable},
      {"tcp/localhost:x", DisplayState::Unreachable},
      {"sprites.example:" + dead + "y", DisplayState::Unreachable},
  };
  for (const auto& [display, state] : cases) {
    SCOPED_TRACE(display);
    EXPECT_EQ(probeXDisplay(display), state);
  }
}

// A server that listens in one place only is found under each name that leads there,
// and under no other: the socket file as well as the abstract socket, TCP on this
// machine for a bare ":N" (as X clients fall back to it) but never for "unix:N".
TEST(DisplayProbe, ServerListeningInOnePlaceIsFoundWhereTheNameLeads) {
  struct Case {
    const char* label;
    testing::XListening where;
    std::vector<std::pair<std::string, DisplayState>> names;  // "N" stands for the display's number
  };
  const std::vector<Case> cases = {
      {"socket file",
       testing::XListening::SocketFile,
       {{":N", DisplayState::Reachable},
        {"unix:N", DisplayState::Reachable},
        {"localhost:N", DisplayState::Unreachable}}},
      {"TCP on 127.0.0.1",
       testing::XListening::Tcp,
       {{":N", DisplayState::Reachable},
        {":N.0", DisplayState::Reachable},
        {"localhost:N", DisplayState::Reachable},
        {"127.0.0.1:N", DisplayState::Reachable},
        {"unix:N", DisplayState::Unreachable},
        // Every 127.x.y.z is this machine; nothing listens on this one.
        {"127.1.2.3:N", DisplayState::Unreachable}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testing::StandInXDisplay live(c.where);
    ASSERT_FALSE(live.name().empty());
    const std::string number = live.name().substr(1);
    for (const auto& [form, state] : c.names) {
      std::string display = form;
      display.replace(display.find('N'), 1, number);
      SCOPED_TRACE(display);
      EXPECT_EQ(probeXDisplay(display), state);
    }
  }
}

// A server that never takes the connection (its queue full, nobody accepting, as
// any user can arrange for a display that is not running), that takes it and never
// answers (nobody accepting yet room in the queue, a server that is stopped), or that
// closes it at once (a proxy with nothing behind it), is no display to show a dialog
// on: the probe gives up on it after its wait, wherever it listens. The rows give it
// tens of milliseconds; the folder dialog's tests run it with its own patience.
struct MuteDisplayCase {
  const char* label;
  testing::Answering answering;
  bool wayland;
  testing::XListening where;  // for X
  const char* form;           // for X: "N" stands for the display's number
};

class MuteDisplay : public ::testing::TestWithParam<MuteDisplayCase> {};

constexpr ProbePatience kShortPatience{std::chrono::milliseconds(30), std::chrono::milliseconds(30)};

TEST_P(MuteDisplay, IsUnreachable) {
  const MuteDisplayCase& c = GetParam();
  if (c.wayland) {
    const testing::StandInWaylandDisplay mute(c.answering);
    ASSERT_TRUE(mute.listening());
    EXPECT_EQ(probeWaylandDisplay(mute.name(), mute.runtimeFolder(), kShortPatience),
              DisplayState::Unreachable);
    return;
  }
  const testing::StandInXDisplay mute(c.where, c.answering);
  ASSERT_FALSE(mute.name().empty());
  std::string display = c.form;
  display.replace(display.find('N'), 1, mute.name().substr(1));
  EXPECT_EQ(probeXDisplay(display, kShortPatience), DisplayState::Unreachable) << display;
}

constexpr testing::Answering kStalls = testing::Answering::Stalls;  // never takes it
constexpr testing::Answering kSilent = testing::Answering::Silent;  // takes it, never answers
constexpr testing::Answering kCloses = testing::Answering::Closes;  // takes it, closes it unanswered

INSTANTIATE_TEST_SUITE_P(
    DisplayProbe, MuteDisplay,
    ::testing::Values(
        MuteDisplayCase{"StallingAbstractSocket", kStalls, false, testing::XListening::AbstractSocket, ":N"},
        MuteDisplayCase{"StallingSocketFile", kStalls, false, testing::XListening::SocketFile, "unix:N"},
        MuteDisplayCase{"StallingTcpForABareNumber", kStalls, false, testing::XListening::Tcp, ":N"},
        MuteDisplayCase{"StallingTcpOnLocalhost", kStalls, false, testing::XListening::Tcp, "localhost:N"},
        MuteDisplayCase{"StallingWayland", kStalls, true, testing::XListening::Tcp, ""},
        MuteDisplayCase{"SilentAbstractSocket", kSilent, false, testing::XListening::AbstractSocket, ":N"},
        MuteDisplayCase{"SilentSocketFile", kSilent, false, testing::XListening::SocketFile, "unix:N"},
        MuteDisplayCase{"SilentTcpForABareNumber", kSilent, false, testing::XListening::Tcp, ":N"},
        MuteDisplayCase{"SilentTcpOnLocalhost", kSilent, false, testing::XListening::Tcp, "localhost:N"},
        MuteDisplayCase{"SilentWayland", kSilent, true, testing::XListening::Tcp, ""},
        MuteDisplayCase{"ClosingAbstractSocket", kCloses, false, testing::XListening::AbstractSocket, ":N"},
        MuteDisplayCase{"ClosingSocketFile", kCloses, false, testing::XListening::SocketFile, "unix:N"},
        MuteDisplayCase{"ClosingTcpOnLocalhost", kCloses, false, testing::XListening::Tcp, "localhost:N"},
        MuteDisplayCase{"ClosingWayland", kCloses, true, testing::XListening::Tcp, ""}),
    testing::NamedAfterCase());

TEST(DisplayProbe, WaylandSocketInTheRuntimeFolderOrByPath) {
  const testing::StandInWaylandDisplay live;
  ASSERT_TRUE(live.listening());
  const std::string folder = live.runtimeFolder();
  EXPECT_EQ(probeWaylandDisplay(live.name(), folder), DisplayState::Reachable);
  EXPECT_EQ(probeWaylandDisplay(folder + "/" + live.name(), ""), DisplayState::Reachable);
  EXPECT_EQ(probeWaylandDisplay(live.name(), ""), DisplayState::Unreachable);
  EXPECT_EQ(probeWaylandDisplay("wayland-gone", folder), DisplayState::Unreachable);
  EXPECT_EQ(probeWaylandDisplay(live.name(), folder + "/missing"), DisplayState::Unreachable);
}

// What a terminal is shown of a name, under each kind of locale.
struct EscapeCase {
  const char* label;
  const char* locale;
  std::string name;
  std::string shown;
};

class TerminalEscapeIn : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalEscapeIn, ControlsAreEscapedAndTheRestPasses) {
  const EscapeCase& c = GetParam();
  MASKPAIR_REQUIRE_LOCALE(c.locale);
  InLocale locale(c.locale);
  ASSERT_TRUE(locale.ok());
  const TerminalEscape escape;
  EXPECT_EQ(escape.escape(c.name), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TerminalEscapeIn,
    ::testing::Values(
        EscapeCase{"PlainName", "C.UTF-8", "picture 1.png", "picture 1.png"},
        EscapeCase{"TitleSequence", "C.UTF-8", "e\033]0;PWNED\007.png", "e\\033]0;PWNED\\a.png"},
        EscapeCase{"ForgedLine", "C.UTF-8", "x\nmaskpair: done\r.png", "x\\nmaskpair: done\\r.png"},
        EscapeCase{"LettersForCommonControls", "C.UTF-8", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        EscapeCase{"OtherC0AndDelete", "C.UTF-8", std::string("\001\033\037\177", 4), "\\001\\033\\037\\177"},
        EscapeCase{"BackslashDoubled", "C.UTF-8", "a\\033.png", "a\\\\033.png"},
        EscapeCase{"Utf8C1Control", "C.UTF-8",
                   "a\xc2\x9b"
                   "31m.png",
                   "a\\302\\23331m.png"},
        EscapeCase{"Utf8LineSeparator", "C.UTF-8",
                   "a\xe2\x80\xa8"
                   "b",
                   "a\\342\\200\\250b"},
        EscapeCase{"Utf8Japanese", "ja_JP.UTF-8", "写真\x1b.png", "写真\\033.png"},
        EscapeCase{"Utf8InvalidBytes", "C.UTF-8",
                   "a\xff\x9b"
                   "b",
                   "a\\377\\233b"},
        EscapeCase{"AsciiLocaleReadsUtf8", "C", "写真\xc2\x85.png", "写真\\302\\205.png"},
        EscapeCase{"Latin1C1Byte", "en_US.ISO-8859-1",
                   "a\x9b"
                   "31m\xe9.png",
                   "a\\23331m\xe9.png"},
        // 0x95 0x5C is one kanji (表) whose second byte is a backslash's.
        EscapeCase{"ShiftJisTrailByte", "ja_JP.SJIS", "\x95\x5c\x1b.png", "\x95\x5c\\033.png"},
        EscapeCase{"ShiftJisLoneBackslash", "ja_JP.SJIS", "a\\b", "a\\\\b"},
        EscapeCase{"EucJpKana", "ja_JP.EUC-JP", "\x8e\xb1\x07", "\x8e\xb1\\a"}),
    testing::NamedAfterCase());

}  // namespace
}  // namespace maskpair
