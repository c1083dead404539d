// The batch front end on real folders, with the person at the console replaced by a
// fake that scripts the folder choice and records what is said and when it pauses.

#include "app/batch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/locales.h"
#include "tests/support/loop_mount.h"
#include "tests/support/message_texts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/recording_console.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bgra;
using testing::Bytes;
using testing::currentFolder;
using testing::listFolder;
using testing::readBytes;
using testing::writeBytes;
using testing::writeText;

class FakePlatform : public Platform {
 public:
  FolderChoice choice;
  std::string titleShown;
  testing::RecordingConsole console;
  std::vector<testing::RecordedWrite>& writes = console.writes;
  int pauseCalls = 0;
  std::size_t writesBeforePause = 0;
  std::string folderAtPause;

  void writeOut(std::initializer_list<TextPiece> pieces) override { console.writeOut(pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { console.writeErr(pieces); }
  FolderChoice browseForFolder(std::string_view sjisTitle) override {
    titleShown = std::string(sjisTitle);
    return choice;
  }
  void pause() override {
    ++pauseCalls;
    writesBeforePause = writes.size();
    folderAtPause = currentFolder();
  }
  std::string out() const { return console.out(); }
  std::string err() const { return console.err(); }
};

std::string announcement(const std::string& path) {
  return std::string(messages::kAnnouncementBeforePath) + path +
         std::string(messages::kAnnouncementAfterPath);
}

// 2 x 2 pixels, B, G, R, A: clear, half, opaque, nearly clear.
const std::vector<Bgra> kPixels = {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}, {1, 2, 3, 1}};

Bytes samplePng() {
  return testing::encodePng(testing::rgbaPicture(2, 2, kPixels));
}
Bytes sampleBmp() {
  return testing::expectedMaskPairBmp(2, 2, kPixels);
}

// A second picture, told apart from the first by its bytes: opaque, one pixel.
const std::vector<Bgra> kOtherPixels = {{200, 100, 50, 255}};
Bytes otherPng() {
  return testing::encodePng(testing::rgbaPicture(1, 1, kOtherPixels));
}
Bytes otherBmp() {
  return testing::expectedMaskPairBmp(1, 1, kOtherPixels);
}

// The names of `folder` in the order reading it gives them, "." and ".." left out.
std::vector<std::string> inFolderOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

class Batch : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    startFolder_ = currentFolder();
  }

  // A folder below the test's folder, chosen in the browser.
  std::string choose(const std::string& name) {
    const std::string path = testing::resolvedPath(dir()) + "/" + name;
    ::mkdir(path.c_str(), 0755);
    fake.choice = {FolderChoiceKind::Chosen, path};
    return path;
  }

  void run() { runBatch(fake); }
  bool folderUnchanged() const { return currentFolder() == startFolder_; }

  FakePlatform fake;

 private:
  std::string startFolder_;
};

TEST_F(Batch, CancelEndsSilentlyWithoutPause) {
  writeBytes("a.png", samplePng());
  fake.choice = {FolderChoiceKind::Cancelled, ""};
  run();
  EXPECT_EQ(fake.titleShown, messages::kBrowserTitle);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(fake.pauseCalls, 0);
  EXPECT_TRUE(folderUnchanged());
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"a.png"});
}

TEST_F(Batch, ItemWithoutPathGivesThePathErrorOnly) {
  writeBytes("a.png", samplePng());
  fake.choice = {FolderChoiceKind::NoPath, ""};
  run();
  ASSERT_EQ(fake.writes.size(), 1u);
  EXPECT_EQ(fake.out(), messages::kPathError);
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(fake.pauseCalls, 0);
  EXPECT_TRUE(folderUnchanged());
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"a.png"});
}

TEST_F(Batch, EmptyFolderGivesAnnouncementClosingTextAndOnePause) {
  const std::string chosen = choose("empty");
  run();
  EXPECT_EQ(fake.out(), announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(fake.pauseCalls, 1);
  EXPECT_EQ(fake.writesBeforePause, fake.writes.size());  // the pause comes last
  EXPECT_EQ(fake.folderAtPause, chosen);
  EXPECT_TRUE(listFolder(chosen).empty());  // no "out" made for nothing
}

TEST_F(Batch, SubfolderNamedLikeAPngIsNotHandedOn) {
  const std::string chosen = choose("pictures");
  ASSERT_EQ(::mkdir((chosen + "/x.png").c_str(), 0755), 0);
  writeBytes(chosen + "/x.png/inner.png", samplePng());
  run();
  // Handed to the converter, the folder would be reported as not a regular file.
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(fake.out(), announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(listFolder(chosen), std::vector<std::string>{"x.png"});
  EXPECT_EQ(listFolder(chosen + "/x.png"), std::vector<std::string>{"inner.png"});
}

struct MatchingCase {
  const char* label;
  std::string sourceName;
  std::string outputName;
  mode_t mode;
};

class BatchConverts : public Batch, public ::testing::WithParamInterface<MatchingCase> {};

TEST_P(BatchConverts, MatchingFileOfAnyKind) {
  const MatchingCase& c = GetParam();
  const std::string chosen = choose("in");
  writeBytes(chosen + "/" + c.sourceName, samplePng());
  ASSERT_EQ(::chmod((chosen + "/" + c.sourceName).c_str(), c.mode), 0);
  run();
  EXPECT_EQ(fake.out(), announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(listFolder(chosen + "/out"), std::vector<std::string>{c.outputName});
  EXPECT_EQ(readBytes(chosen + "/out/" + c.outputName), sampleBmp());
}

INSTANTIATE_TEST_SUITE_P(Names, BatchConverts,
                         ::testing::Values(MatchingCase{"Plain", "a.png", "a.bmp", 0644},
                                           MatchingCase{"Hidden", ".hidden.png", ".hidden.bmp", 0644},
                                           MatchingCase{"ReadOnly", "locked.png", "locked.bmp", 0444},
                                           MatchingCase{"Capitals", "X.PNG", "X.bmp", 0644},
                                           MatchingCase{"MixedCase", "m.Png", "m.bmp", 0644},
                                           MatchingCase{"OnlyTheExtension", ".png", ".bmp", 0644},
                                           MatchingCase{"Longest", std::string(251, 'n') + ".png",
                                                        std::string(251, 'n') + ".bmp", 0644}),
                         testing::NamedAfterCase());

TEST_F(Batch, RejectedFilesDoNotStopTheBatch) {
  const std::string chosen = choose("mixed");
  writeText(chosen + "/notes.png", "just some text\n");
  writeText(chosen + "/empty.png", "");
  ASSERT_EQ(::mkfifo((chosen + "/pipe.png").c_str(), 0644), 0);  // opening it must not hang
  writeBytes(chosen + "/one.png", samplePng());
  writeBytes(chosen + "/two.png", samplePng());
  writeText(chosen + "/skip.png.bak", "not matched");
  run();

  const std::string notAPng(messages::kNotAPngFile);
  EXPECT_EQ(fake.out(), announcement(chosen) + notAPng + notAPng + std::string(messages::kFinished));
  EXPECT_EQ(fake.err(), "pipe.png: " + std::string(messages::cause::kNotRegularFile));
  EXPECT_EQ(listFolder(chosen + "/out"), (std::vector<std::string>{"one.bmp", "two.bmp"}));
  EXPECT_EQ(readBytes(chosen + "/out/one.bmp"), sampleBmp());
  EXPECT_EQ(readBytes(chosen + "/out/two.bmp"), sampleBmp());
  EXPECT_EQ(fake.pauseCalls, 1);
}

// Sources whose output names are one and the same: the one the run converts first
// keeps the output, each later one is named on standard error and left alone.
struct ClashCase {
  const char* label;
  std::vector<std::string> sources;
  std::string outputName;
};

class BatchClash : public Batch, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(BatchClash, FirstConvertedKeepsTheOutputAndLaterOnesAreNamed) {
  const ClashCase& c = GetParam();
  const std::string chosen = choose("clash");
  for (const std::string& source : c.sources) writeBytes(chosen + "/" + source, otherPng());
  // Whichever the folder lists first is the one converted first; that one holds the
  // picture whose bytes the output must keep.
  const std::vector<std::string> order = inFolderOrder(chosen);
  ASSERT_EQ(order.size(), c.sources.size());
  writeBytes(chosen + "/" + order.front(), samplePng());

  run();
  std::string expectedErr;
  for (std::size_t i = 1; i < order.size(); ++i) {
    expectedErr += order[i] + ": " + std::string(messages::cause::kOutputNameTaken);
  }
  EXPECT_EQ(fake.err(), expectedErr);
  EXPECT_EQ(fake.out(), announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(listFolder(chosen + "/out"), std::vector<std::string>{c.outputName});
  EXPECT_EQ(readBytes(chosen + "/out/" + c.outputName), sampleBmp());
  EXPECT_EQ(fake.pauseCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, BatchClash,
                         ::testing::Values(ClashCase{"LetterCase", {"a.png", "a.PNG"}, "a.bmp"},
                                           ClashCase{"ThreeWays", {"b.png", "b.Png", "b.pNG"}, "b.bmp"},
                                           ClashCase{"OnlyTheExtension", {".png", ".PNG"}, ".bmp"}),
                         testing::NamedAfterCase());

TEST_F(Batch, SourceThatFailsLeavesItsOutputNameFree) {
  const std::string chosen = choose("first-fails");
  writeText(chosen + "/c.png", "not a picture");
  writeText(chosen + "/c.PNG", "not a picture");
  const std::vector<std::string> order = inFolderOrder(chosen);
  ASSERT_EQ(order.size(), 2u);
  writeBytes(chosen + "/" + order.back(), samplePng());  // the later one is good
  run();
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(fake.out(),
            announcement(chosen) + std::string(messages::kNotAPngFile) + std::string(messages::kFinished));
  EXPECT_EQ(readBytes(chosen + "/out/c.bmp"), sampleBmp());
}

TEST_F(Batch, OutputFromBeforeTheRunIsReplacedAsAlways) {
  const std::string chosen = choose("rerun");
  writeBytes(chosen + "/d.png", samplePng());
  ASSERT_EQ(::mkdir((chosen + "/out").c_str(), 0755), 0);
  writeBytes(chosen + "/out/d.bmp", otherBmp());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FakePlatform again;
    again.choice = fake.choice;
    runBatch(again);
    EXPECT_EQ(again.err(), "");
    EXPECT_EQ(readBytes(chosen + "/out/d.bmp"), sampleBmp());
  }
}

TEST_F(Batch, OutputsAreNeverTakenAsInputs) {
  const std::string chosen = choose("again");
  writeBytes(chosen + "/a.png", samplePng());
  ASSERT_EQ(::mkdir((chosen + "/out").c_str(), 0755), 0);
  writeBytes(chosen + "/out/stray.png", samplePng());  // below "out": not entered
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FakePlatform again;
    again.choice = fake.choice;
    runBatch(again);
    EXPECT_EQ(again.out(), announcement(chosen) + std::string(messages::kFinished));
    EXPECT_EQ(again.err(), "");
    EXPECT_EQ(listFolder(chosen), (std::vector<std::string>{"a.png", "out"}));
    EXPECT_EQ(listFolder(chosen + "/out"), (std::vector<std::string>{"a.bmp", "stray.png"}));
    EXPECT_EQ(readBytes(chosen + "/out/a.bmp"), sampleBmp());
  }
}

TEST_F(Batch, FolderGoneBeforeItIsEnteredEndsWithThePathError) {
  writeBytes("a.png", samplePng());  // in the folder that happens to be current
  const std::string chosen = choose("gone");
  ASSERT_EQ(::rmdir(chosen.c_str()), 0);
  run();
  EXPECT_EQ(fake.out(), announcement(chosen) + std::string(messages::kPathError));
  EXPECT_EQ(fake.err(), "");
  EXPECT_EQ(fake.pauseCalls, 0);
  EXPECT_TRUE(folderUnchanged());
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"a.png"});  // nothing converted here
}

// Root lists any folder; nobody cannot list one of mode 311, though it can enter it.
TEST(BatchAsOrdinaryUser, FolderThatCannotBeListedIsNamedOnStandardError) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to run the tool as nobody");
  testing::TempDir top;
  const std::string tool = top.file("maskpair");
  writeBytes(tool, readBytes(testing::toolPath()));
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  const std::string sealed = testing::resolvedPath(top.path()) + "/sealed";
  ASSERT_EQ(::mkdir(sealed.c_str(), 0755), 0);
  writeBytes(sealed + "/a.png", samplePng());
  ASSERT_EQ(::mkdir((sealed + "/out").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((sealed + "/out").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sealed.c_str(), 0311), 0);

  testing::ToolRun run;
  run.workingDir = top.path();
  run.input = sealed + "\n";
  run.prefix = testing::asNobody();
  const testing::ToolResult result = testing::runProgram({tool}, run);
  ASSERT_EQ(::chmod(sealed.c_str(), 0755), 0);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, testing::japanese::announcement(sealed) + std::string(testing::japanese::kFinished));
  EXPECT_EQ(result.err, sealed + ": " + std::string(testing::japanese::kCannotListFolder));
  EXPECT_TRUE(listFolder(sealed + "/out").empty());
}

// A folder whose listing breaks off part way: on a small ext4 file system, one of the
// folder's index blocks is damaged, so that reading the folder fails after the
// entries of the blocks before it. Needs root for the loop mount.
class BatchOnDamagedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount a file system image");
    ASSERT_EQ(::mkdir(mountPoint_.c_str(), 0755), 0);
    // Small blocks: a few hundred names fill several of them.
    const std::string problem = disk_.make({"mkfs.ext4", "-q", "-F", "-b", "1024"}, 8u << 20);
    ASSERT_TRUE(problem.empty()) << problem;
  }

  // Mounted so that the damage is reported, not acted on.
  bool mount(const std::vector<std::string>& options) {
    std::vector<std::string> all = {"errors=continue"};
    all.insert(all.end(), options.begin(), options.end());
    const std::string problem = disk_.mount(all);
    EXPECT_TRUE(problem.empty()) << problem;
    return problem.empty();
  }
  // The image is read and written directly once it is off.
  void unmount() { EXPECT_TRUE(disk_.unmount()) << "the loop device of " << image_ << " stays"; }
  // Writes `bytes` into the image at `offset` and gives back what was there.
  std::string overwriteAt(long offset, const std::string& bytes) {
    std::string before(bytes.size(), '\0');
    FILE* disk = std::fopen(image_.c_str(), "r+b");
    EXPECT_NE(disk, nullptr);
    if (disk == nullptr) return before;
    EXPECT_EQ(std::fseek(disk, offset, SEEK_SET), 0);
    EXPECT_EQ(std::fread(before.data(), 1, before.size(), disk), before.size());
    EXPECT_EQ(std::fseek(disk, offset, SEEK_SET), 0);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), disk), bytes.size());
    std::fclose(disk);
    return before;
  }
  // Whether reading `folder` fails after it has given some of its PNG names.
  static bool listingBreaksOffAfterSomeNames(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return false;
    int names = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) break;
      if (std::string(entry->d_name).find(".png") != std::string::npos) ++names;
    }
    const bool failed = errno != 0;
    ::closedir(listing);
    return failed && names > 0;
  }

  testing::TempDir top_;
  const std::string image_ = top_.file("disk.img");
  const std::string mountPoint_ = top_.file("mnt");
  testing::LoopMount disk_{image_, mountPoint_};
};

TEST_F(BatchOnDamagedFolder, ListingThatBreaksOffIsNamedAndWhatWasListedIsConverted) {
  constexpr int kPictures = 200;
  const std::string outside = top_.file("outputs");
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  ASSERT_TRUE(mount({}));
  const std::string folder = mountPoint_ + "/pictures";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // Every other picture is damaged, so that whatever part is listed has some that fail.
  Bytes damaged = samplePng();
  damaged.resize(damaged.size() - 20);
  auto nameOf = [](int i) { return "picture-with-a-name-long-enough-to-fill-blocks-" + std::to_string(i); };
  for (int i = 0; i < kPictures; ++i)
    writeBytes(folder + "/" + nameOf(i) + ".png", i % 2 == 0 ? samplePng() : damaged);
  // The outputs go to another disk through a link named out, as a user may set it up.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/out").c_str()), 0);
  unmount();

  // The folder's blocks, as the file system's own tool lists them; the last one is
  // the last leaf of its index.
  const testing::ToolResult blocks = testing::runProgram({"debugfs", "-R", "blocks /pictures", image_}, {});
  ASSERT_EQ(blocks.exitStatus, 0) << blocks.err;
  std::vector<long> numbers;
  for (std::size_t at = 0; at < blocks.out.size();) {
    std::size_t end = at;
    const long number = std::strtol(blocks.out.c_str() + at, nullptr, 10);
    while (end < blocks.out.size() && blocks.out[end] != ' ' && blocks.out[end] != '\n') ++end;
    if (end > at) numbers.push_back(number);
    at = end + 1;
  }
  ASSERT_GE(numbers.size(), 3u) << blocks.out;
  // Which leaf holds which name follows the file system's random hash seed, and a
  // damaged leaf that holds the link out would make out itself unreachable. So the
  // leaves are tried from the last one back (the first block is the index root) until
  // the damage breaks the listing off after some names while out can still be found.
  bool damagedLeaf = false;
  for (std::size_t leaf = numbers.size() - 1; leaf >= 1 && !damagedLeaf; --leaf) {
    const std::string original = overwriteAt(numbers[leaf] * 1024 + 100, "damage");  // a checksum that fails
    ASSERT_TRUE(mount({"ro"}));
    damagedLeaf = testing::fileExists(folder + "/out") && listingBreaksOffAfterSomeNames(folder);
    if (!damagedLeaf) {
      unmount();
      overwriteAt(numbers[leaf] * 1024 + 100, original);
    }
  }
  ASSERT_TRUE(damagedLeaf) << "no leaf of the folder's index could be damaged so";

  testing::ToolRun run;
  run.workingDir = top_.path();
  run.input = folder + "\n";
  const testing::ToolResult result = testing::runTool(run);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testing::japanese::announcement(folder) + std::string(testing::japanese::kFinished));
  // The listing's line first, then a line for each listed picture that failed.
  const std::vector<std::string> lines = testing::linesOf(result.err);
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0] + "\n", folder + ": " + std::string(testing::japanese::kCannotListFolder));
  // (libpng's own words about a damaged picture come before its cause.)
  auto namesADamagedPicture = [&](const std::string& line) {
    for (int i = 1; i < kPictures; i += 2) {
      if (line.rfind(nameOf(i) + ".png: ", 0) == 0) return true;
    }
    return false;
  };
  std::size_t causeLines = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(namesADamagedPicture(lines[i])) << lines[i];
    causeLines +=
        lines[i] == testing::causeLine(lines[i].substr(0, lines[i].find(':')), messages::cause::kDamaged);
  }
  EXPECT_GE(causeLines, 1u);
  // Part of the folder was listed, and all of that part converted.
  const std::vector<std::string> converted = listFolder(outside);
  EXPECT_GT(converted.size(), 0u);
  EXPECT_LT(converted.size() + causeLines, static_cast<std::size_t>(kPictures));
  for (const std::string& name : converted) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBytes(outside + "/" + name), sampleBmp());
  }
}

}  // namespace
}  // namespace maskpair
