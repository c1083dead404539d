// -u on real folders: which pictures a second run converts again and which it passes
// over, by every cause there is to convert again and every reason to skip; the state
// file as a run finds it (damaged, foreign, a folder, a link), and a run without -u
// that keeps it true.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/output_state.h"
#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/iconv_text.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;
namespace ja = maskpair::testing::japanese;

const std::vector<t::Bgra> kFirst = {{10, 20, 30, 0}, {40, 50, 60, 128}};
const std::vector<t::Bgra> kSecond = {{11, 21, 31, 1}, {41, 51, 61, 129}};  // same size, other bytes

t::Bytes png(const std::vector<t::Bgra>& pixels) {
  return t::encodePng(t::rgbaPicture(2, 1, pixels));
}

struct Stamp {
  ino_t inode = 0;
  timespec modified{};
};

Stamp stampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_ino, status.st_mtim};
}

bool same(const Stamp& a, const Stamp& b) {
  return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

void setTimes(const std::string& path, const timespec& modified) {
  const timespec times[2] = {modified, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A folder d with a.png and b.png, converted once with -u.
class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(work_.file("d").c_str(), 0755), 0);
    t::writeBytes(file("a.png"), png(kFirst));
    t::writeBytes(file("b.png"), png(kFirst));
    const t::ToolResult first = run({"-u", "d"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    ASSERT_EQ(first.out, announced() + countLine(0, 2) + std::string(ja::kFinished));
  }
  std::string file(const std::string& name) const { return work_.file("d/" + name); }
  static std::string announced() { return ja::announcement("d"); }
  static std::string countLine(int upToDate, int pictures) {
    return t::utf8FromSjis(messages::kUpToDateBefore) + std::to_string(upToDate) + "/" +
           std::to_string(pictures) + t::utf8FromSjis(messages::kUpToDateAfter);
  }
  t::ToolResult run(const std::vector<std::string>& arguments) const {
    t::ToolRun tool;
    tool.workingDir = work_.path();
    tool.arguments = arguments;
    return t::runTool(tool);
  }

  t::TempDir work_;
};

struct ChangeCase {
  const char* label;
  std::function<void(const std::string& folder)> change;  // of a.png or its output, in `folder`
  bool convertsAgain;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.label;
}

class AfterAChange : public UpdateRun, public ::testing::WithParamInterface<std::tuple<ChangeCase, bool>> {};

// Moves every record's time of making `seconds` on: as if the last run had been that
// long after the sources' last change, when their times alone are trusted.
void ageSources(const std::string& state, int seconds) {
  const t::Bytes bytes = t::readBytes(state);
  std::string text(bytes.begin(), bytes.end());
  std::string aged;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    std::string line = text.substr(start, end - start);
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string::npos) {
      line =
          line.substr(0, tab + 1) + std::to_string(std::stoll(line.substr(tab + 1)) + seconds * 1000000000LL);
    }
    aged += line + "\n";
  }
  t::writeText(state, aged);
}

// The second -u run converts a.png again exactly when the change calls for it; b.png,
// untouched, is passed over, and an output passed over keeps its file and its time:
// with records made just after the sources changed (whose times are not trusted, so
// their bytes decide) and with records made long after (whose times decide).
TEST_P(AfterAChange, ConvertsAgainOnlyWhatChanged) {
  const ChangeCase& c = std::get<0>(GetParam());
  if (std::get<1>(GetParam())) ageSources(file("out/.maskpair-state"), 10);
  const Stamp bBefore = stampOf(file("out/b.bmp"));
  c.change(work_.file("d"));
  const Stamp aBefore = stampOf(file("out/a.bmp"));
  const t::ToolResult second = run({"-u", "d"});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, announced() + countLine(c.convertsAgain ? 1 : 2, 2) + std::string(ja::kFinished));
  EXPECT_TRUE(same(stampOf(file("out/b.bmp")), bBefore)) << "b.bmp was written again";
  EXPECT_EQ(!same(stampOf(file("out/a.bmp")), aBefore), c.convertsAgain);
  const t::Bytes source = t::readBytes(file("a.png"));
  EXPECT_TRUE(t::readBytes(file("out/a.bmp")) ==
              t::expectedMaskPairBmp(2, 1, source == png(kFirst) ? kFirst : kSecond));
  // What the second run did, it recorded: a third finds everything up to date.
  const t::ToolResult third = run({"-u", "d"});
  EXPECT_EQ(third.out, announced() + countLine(2, 2) + std::string(ja::kFinished));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AfterAChange,
    ::
        testing::
            Combine(::testing::Values(ChangeCase{"Nothing", [](const std::string&) {}, false},
                                      // The same bytes under new times, as a touch or a checkout leaves them.
                                      ChangeCase{"SourceTouched",
                                                 [](const std::string& d) {
                                                   setTimes(d + "/a.png", {1700000000, 0});
                                                 },
                                                 false},
                                      ChangeCase{"SourceCopiedWithItsBytes",
                                                 [](const std::string& d) {
                                                   const t::Bytes bytes = t::readBytes(d + "/a.png");
                                                   ::unlink((d + "/a.png").c_str());
                                                   t::writeBytes(d + "/a.png", bytes);
                                                 },
                                                 false},
                                      ChangeCase{"SourceEdited",
                                                 [](const std::string& d) {
                                                   t::writeBytes(d + "/a.png", png(kSecond));
                                                 },
                                                 true},
                                      // Other bytes of the same size under the old time, as rsync -a or cp -p
                                      // leave them.
                                      ChangeCase{"SourceReplacedKeepingSizeAndTime",
                                                 [](const std::string& d) {
                                                   struct stat status {};
                                                   ASSERT_EQ(::stat((d + "/a.png").c_str(), &status), 0);
                                                   t::writeBytes(d + "/a.png", png(kSecond));
                                                   setTimes(d + "/a.png", status.st_mtim);
                                                 },
                                                 true},
                                      ChangeCase{
                                          "OutputRemoved",
                                          [](const std::string& d) { ::unlink((d + "/out/a.bmp").c_str()); },
                                          true},
                                      ChangeCase{
                                          "OutputEditedByHand",
                                          [](const std::string&
                                                 d) { t::writeBytes(d + "/out/a.bmp", t::Bytes{'B', 'M'}); },
                                          true},
                                      // Another file of the same size and time moved into the output's place,
                                      // as a copy from elsewhere that keeps times does it.
                                      ChangeCase{"OutputReplacedKeepingSizeAndTime",
                                                 [](const std::string& d) {
                                                   struct stat status {};
                                                   ASSERT_EQ(::stat((d + "/out/a.bmp").c_str(), &status), 0);
                                                   t::writeBytes(d + "/out/a.bmp.copy",
                                                                 t::readBytes(d + "/out/a.bmp"));
                                                   setTimes(d + "/out/a.bmp.copy", status.st_mtim);
                                                   ASSERT_EQ(::rename((d + "/out/a.bmp.copy").c_str(),
                                                                      (d + "/out/a.bmp").c_str()),
                                                             0);
                                                 },
                                                 true}),
                    ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ChangeCase, bool>>& param) {
      return std::string(std::get<0>(param.param).label) +
             (std::get<1>(param.param) ? "LongAfter" : "JustAfter");
    });

struct StateCase {
  const char* label;
  std::function<void(const std::string& state)> make;
  std::vector<std::string_view> causes;  // said of the state file, in order
};

void PrintTo(const StateCase& c, std::ostream* out) {
  *out << c.label;
}

class StateFileAsFound : public UpdateRun, public ::testing::WithParamInterface<StateCase> {};

// A state file the run cannot trust is named once and every picture converts; it is
// replaced with a true one where it can be, else named as not written, and the
// outputs stand either way.
TEST_P(StateFileAsFound, IsNamedAndEveryPictureConverts) {
  const StateCase& c = GetParam();
  const std::string state = file("out/.maskpair-state");
  c.make(state);
  const Stamp aBefore = stampOf(file("out/a.bmp"));
  const t::ToolResult second = run({"-u", "d"});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  std::vector<std::string> expected;
  for (const std::string_view cause : c.causes)
    expected.push_back(t::causeLine("d/out/.maskpair-state", cause));
  EXPECT_EQ(t::linesOf(second.err), expected);
  EXPECT_EQ(second.out, announced() + countLine(0, 2) + std::string(ja::kFinished));
  EXPECT_FALSE(same(stampOf(file("out/a.bmp")), aBefore));
  EXPECT_TRUE(t::readBytes(file("out/a.bmp")) == t::expectedMaskPairBmp(2, 1, kFirst));
}

namespace cause = messages::cause;

INSTANTIATE_TEST_SUITE_P(
    States, StateFileAsFound,
    ::testing::Values(StateCase{"Damaged",
                                [](const std::string& s) {
                                  t::Bytes bytes = t::readBytes(s);
                                  bytes.resize(bytes.size() - 5);
                                  t::writeBytes(s, bytes);
                                },
                                {cause::kStateFileIgnored}},
                      StateCase{"OfAnotherVersion",
                                [](const std::string& s) {
                                  const t::Bytes bytes = t::readBytes(s);
                                  std::string text(bytes.begin(), bytes.end());
                                  text.replace(text.find(' ', 15) + 1, 1, "0");
                                  t::writeText(s, text);
                                },
                                {cause::kStateFileIgnored}},
                      StateCase{"NamingAnotherFolder",
                                [](const std::string& s) {
                                  const t::Bytes bytes = t::readBytes(s);
                                  std::string text(bytes.begin(), bytes.end());
                                  text.replace(text.find("a.png\ta.bmp"), 11, "../a.png\t../a.bmp");
                                  t::writeText(s, text);
                                },
                                {cause::kStateFileIgnored}},
                      StateCase{"ALink",
                                [](const std::string& s) {
                                  const std::string elsewhere = s + "-elsewhere";
                                  ASSERT_EQ(::rename(s.c_str(), elsewhere.c_str()), 0);
                                  ASSERT_EQ(::symlink(elsewhere.c_str(), s.c_str()), 0);
                                },
                                {cause::kStateFileIgnored}},
                      StateCase{
                          "Huge",
                          [](const std::string& s) { ASSERT_EQ(::truncate(s.c_str(), off_t{300} << 20), 0); },
                          {cause::kStateFileIgnored}},
                      StateCase{"AFolder",
                                [](const std::string& s) {
                                  ::unlink(s.c_str());
                                  ASSERT_EQ(::mkdir(s.c_str(), 0755), 0);
                                },
                                {cause::kStateFileIgnored, cause::kStateFileNotWritten}}),
    t::NamedAfterCase());

// A run without -u converts everything, as always, but keeps the state true: the -u
// run after it finds every picture up to date. Without a state file it writes none.
TEST_F(UpdateRun, ARunWithoutTheOptionKeepsTheStateTrue) {
  t::writeBytes(file("a.png"), png(kSecond));
  const t::ToolResult plain = run({"d"});
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(plain.out, announced() + std::string(ja::kFinished));
  const t::ToolResult update = run({"-u", "d"});
  EXPECT_EQ(update.out, announced() + countLine(2, 2) + std::string(ja::kFinished));
  EXPECT_TRUE(t::readBytes(file("out/a.bmp")) == t::expectedMaskPairBmp(2, 1, kSecond));

  ASSERT_EQ(::mkdir(work_.file("e").c_str(), 0755), 0);
  t::writeBytes(work_.file("e/a.png"), png(kFirst));
  EXPECT_EQ(run({"e"}).exitStatus, 0);
  EXPECT_EQ(t::listFolder(work_.file("e/out")), std::vector<std::string>{"a.bmp"});
}

// Every entry below `folder` with its size and modification time, to show that a run
// changed nothing.
std::vector<std::string> snapshotOf(const std::string& folder) {
  std::vector<std::string> entries;
  for (const std::string& name : t::listFolder(folder)) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    ::lstat(path.c_str(), &status);
    entries.push_back(path + " " + std::to_string(status.st_size) + " " +
                      std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec));
    if (S_ISDIR(status.st_mode)) {
      for (std::string& below : snapshotOf(path)) entries.push_back(std::move(below));
    }
  }
  return entries;
}

// --prune removes an output the tool wrote from a source that is gone, and nothing
// else: not a file the user put in out, not an output the user replaced since.
TEST_F(UpdateRun, PruneRemovesOnlyOutputsOfSourcesGoneAsTheToolWroteThem) {
  ::unlink(file("a.png").c_str());
  ::unlink(file("b.png").c_str());
  t::writeText(file("out/b.bmp"), "the user's own\n");
  t::writeText(file("out/user.bmp"), "the user's own\n");
  const t::ToolResult pruned = run({"--prune", "d"});
  EXPECT_EQ(pruned.exitStatus, 0) << pruned.err;
  EXPECT_EQ(pruned.out, announced() + "d/out/a.bmp: " + std::string(ja::kOutputPruned) + countLine(0, 0) +
                            std::string(ja::kFinished));
  EXPECT_EQ(t::listFolder(file("out")), (std::vector<std::string>{".maskpair-state", "b.bmp", "user.bmp"}));
  // What is gone is forgotten: a second prune names nothing.
  const t::ToolResult again = run({"--prune", "d"});
  EXPECT_EQ(again.out, announced() + countLine(0, 0) + std::string(ja::kFinished));
}

// -n names what a run would convert and remove, and changes nothing at all: every
// file keeps its bytes and its time, the state file too.
TEST_F(UpdateRun, ADryRunNamesWhatWouldBeDoneAndChangesNothing) {
  t::writeBytes(file("b.png"), png(kSecond));
  t::writeBytes(file("c.png"), png(kFirst));
  ::unlink(file("a.png").c_str());
  const std::vector<std::string> before = snapshotOf(work_.file("d"));
  const t::ToolResult dry = run({"-n", "--prune", "d"});
  EXPECT_EQ(dry.exitStatus, 0) << dry.err;
  const std::string would = ": " + std::string(ja::kWouldConvert);
  const std::string firstNamed = dry.out.find("b.png") < dry.out.find("c.png") ? "b.png" : "c.png";
  const std::string secondNamed = firstNamed == "b.png" ? "c.png" : "b.png";
  EXPECT_EQ(dry.out, announced() + firstNamed + would + secondNamed + would +
                         "d/out/a.bmp: " + std::string(ja::kOutputWouldBePruned) + countLine(0, 2) +
                         std::string(ja::kFinished));
  EXPECT_EQ(snapshotOf(work_.file("d")), before);
}

t::Bgra pixelOf(std::size_t p, std::size_t picture) {
  return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(picture), 7,
          static_cast<std::uint8_t>(p % 5 * 60)};
}

std::vector<t::Bgra> pixelsOf(std::size_t picture) {
  std::vector<t::Bgra> pixels(64 * 32);
  for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = pixelOf(p, picture);
  return pixels;
}

// A -u run killed in the middle of a long batch, after it has written its state once,
// leaves a state that never skips a picture whose output is not whole: the next -u
// run converts what it must, every output is then the picture's, and the state
// matches the disk (a third run finds all up to date). The batch is held by a lease
// on one of its files past the state's first write, and killed just after it.
TEST(KilledUpdateRun, LeavesAStateThatTheNextRunCanTrust) {
  t::Workspace w;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 300; ++i) {
    names.push_back("p" + std::to_string(100 + i));
    t::writeBytes(w.inChosen(names.back() + ".png"), t::encodePng(t::rgbaPicture(64, 32, pixelsOf(i))));
  }
  // The file the batch takes 150th, in the folder's own order.
  const std::vector<std::string> order = t::listFolderInItsOrder(w.chosen());
  ASSERT_EQ(order.size(), names.size());
  t::HeldFile held(w.inChosen(order[150]));
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  t::Launch launch = w.launch();
  launch.options = {"-u", w.chosen()};
  const pid_t tool = t::startTool(launch);
  ASSERT_GT(tool, 0);
  ASSERT_TRUE(t::pollUntil([&] { return held.asked(); })) << "the tool never opened the held file";
  // Held past the state's first write, which the next picture told then makes.
  std::this_thread::sleep_for(OutputState::kSaveEvery + std::chrono::milliseconds(300));
  held.release();
  const bool saved = t::pollUntil([&] { return t::fileExists(w.inChosen("out/.maskpair-state")); });
  ::kill(tool, SIGKILL);
  const t::Ending ending = t::waitFor(tool);
  ASSERT_TRUE(saved) << "the state was never written";
  std::printf("the kill %s\n", ending.signal == SIGKILL ? "ended the run" : "came after the run ended");
  const t::Ending again = t::runToEnd(launch);
  EXPECT_EQ(again.exitStatus, 0) << w.errors();
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(t::readBytes(w.inChosen("out/" + names[i] + ".bmp")) ==
                t::expectedMaskPairBmp(64, 32, pixelsOf(i)))
        << names[i];
  }
  t::ToolRun third;
  third.arguments = {"-u", w.chosen()};
  const t::ToolResult upToDate = t::runTool(third);
  EXPECT_NE(upToDate.out.find(t::utf8FromSjis(messages::kUpToDateBefore) + "300/300"), std::string::npos)
      << upToDate.out;
}

// Two -u runs at once on one folder: each output whole, and whichever state is left
// (one run's or the other's) never skips a picture wrongly: the run after them leaves
// every output the picture's, and the one after that finds all up to date.
TEST(UpdateRunsAtOnce, LeaveOutputsWholeAndAStateToTrust) {
  t::Workspace w;
  for (std::size_t i = 0; i < 200; ++i) {
    t::writeBytes(w.inChosen("p" + std::to_string(100 + i) + ".png"),
                  t::encodePng(t::rgbaPicture(64, 32, pixelsOf(i))));
  }
  t::Launch launch = w.launch();
  launch.options = {"-u", w.chosen()};
  const pid_t one = t::startTool(launch);
  const pid_t other = t::startTool(launch);
  ASSERT_GT(one, 0);
  ASSERT_GT(other, 0);
  EXPECT_EQ(t::waitFor(one).exitStatus, 0);
  EXPECT_EQ(t::waitFor(other).exitStatus, 0);
  EXPECT_EQ(t::runToEnd(launch).exitStatus, 0);
  for (std::size_t i = 0; i < 200; ++i) {
    const std::string bmp = "out/p" + std::to_string(100 + i) + ".bmp";
    ASSERT_TRUE(t::readBytes(w.inChosen(bmp)) == t::expectedMaskPairBmp(64, 32, pixelsOf(i))) << bmp;
  }
  t::ToolRun last;
  last.arguments = {"-u", w.chosen()};
  const t::ToolResult upToDate = t::runTool(last);
  EXPECT_NE(upToDate.out.find(t::utf8FromSjis(messages::kUpToDateBefore) + "200/200"), std::string::npos)
      << upToDate.out;
  std::size_t files = t::listFolder(w.inChosen("out")).size();
  EXPECT_EQ(files, 201U) << "a temporary stayed";
}

// -r with -u: a tree converted once is all up to date the second time, each folder
// with its own state.
TEST(RecursiveUpdateRun, KeepsAStateInEachOut) {
  t::TempDir work;
  for (const char* folder : {"tree", "tree/ui", "tree/ui/icons"})
    ASSERT_EQ(::mkdir(work.file(folder).c_str(), 0755), 0);
  for (const char* picture : {"tree/a.png", "tree/ui/b.png", "tree/ui/icons/c.png"}) {
    t::writeBytes(work.file(picture), png(kFirst));
  }
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = {"-r", "-u", "tree"};
  const std::string count = t::utf8FromSjis(messages::kUpToDateBefore);
  const t::ToolResult first = t::runTool(run);
  EXPECT_NE(first.out.find(count + "0/3"), std::string::npos) << first.out;
  const t::ToolResult second = t::runTool(run);
  EXPECT_NE(second.out.find(count + "3/3"), std::string::npos) << second.out;
  for (const char* state :
       {"tree/out/.maskpair-state", "tree/ui/out/.maskpair-state", "tree/ui/icons/out/.maskpair-state"}) {
    EXPECT_TRUE(t::fileExists(work.file(state))) << state;
  }
}

}  // namespace
}  // namespace maskpair
