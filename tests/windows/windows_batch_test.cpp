// The batch front end on real Windows folders under wine, the folder browser, the
// console and the pause replaced by a fake: files that Windows marks hidden, system
// or read-only are converted like any other, folders named like a PNG are not, and
// a chosen folder that cannot be entered ends the run with the path error. Names
// are taken as the file system spells them, whatever the ANSI code page (CTest runs
// this program under several): none leads out of the chosen folder, every one
// converts, the chosen folder is the one converted, and a long path is taken whole.
// (Two sources that differ only in letter case cannot be made from Windows, where
// the second would open the first: windows_exe_test makes them from Linux.)

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "messages/messages.h"
#include "platform/windows/utf8_names.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/hostile_names.h"
#include "tests/support/png_builder.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::Bgra;
using testing::Bytes;
using testing::listFolder;
using testing::readBytes;
using testing::writeBytes;

class FakePlatform : public Platform {
 public:
  FolderChoice choice;
  std::string out;  // everything written to standard output, pieces joined
  std::string err;
  int pauseCalls = 0;
  std::string folderAtPause;

  void writeOut(std::initializer_list<TextPiece> pieces) override { append(out, pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { append(err, pieces); }
  FolderChoice browseForFolder(std::string_view) override { return choice; }
  void pause() override {
    ++pauseCalls;
    folderAtPause = testing::currentFolder();
  }

 private:
  static void append(std::string& to, std::initializer_list<TextPiece> pieces) {
    for (const TextPiece& piece : pieces) to.append(piece.bytes);
  }
};

const std::vector<Bgra> kPixels = {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}, {1, 2, 3, 1}};

std::string announcement(const std::string& path) {
  return std::string(messages::kAnnouncementBeforePath) + path +
         std::string(messages::kAnnouncementAfterPath);
}

class WindowsBatch : public testing::InTempDir {
 protected:
  // A folder below the test's folder, chosen in the browser and spelt as the shell
  // spells paths.
  std::string choose(const std::string& name) {
    const std::string path = dir() + "\\" + name;
    std::filesystem::create_directory(std::filesystem::u8path(path));
    fake.choice = {FolderChoiceKind::Chosen, path};
    return path;
  }

  FakePlatform fake;
};

TEST_F(WindowsBatch, FilesOfEveryAttributeAreConvertedAndFoldersNamedLikeAPngAreNot) {
  struct Case {
    const char* name;
    DWORD attributes;
  };
  const std::string chosen = choose("pictures");
  const Bytes png = testing::encodePng(testing::rgbaPicture(2, 2, kPixels));
  const std::vector<Case> cases = {{"plain.png", FILE_ATTRIBUTE_NORMAL},
                                   {"hidden.png", FILE_ATTRIBUTE_HIDDEN},
                                   {"system.png", FILE_ATTRIBUTE_SYSTEM},
                                   {"readonly.png", FILE_ATTRIBUTE_READONLY},
                                   {"CAPITAL.PNG", FILE_ATTRIBUTE_ARCHIVE}};
  for (const Case& c : cases) {
    const std::string path = chosen + "\\" + c.name;
    writeBytes(path, png);
    ASSERT_NE(::SetFileAttributesA(path.c_str(), c.attributes), 0) << c.name;
  }
  ASSERT_TRUE(std::filesystem::create_directory(chosen + "\\folder.png"));

  runBatch(fake);

  EXPECT_EQ(fake.out, announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err, "");
  EXPECT_EQ(fake.pauseCalls, 1);
  EXPECT_EQ(fake.folderAtPause, chosen);
  EXPECT_EQ(listFolder(chosen + "\\out"), (std::vector<std::string>{"CAPITAL.bmp", "hidden.bmp", "plain.bmp",
                                                                    "readonly.bmp", "system.bmp"}));
  const Bytes bmp = testing::expectedMaskPairBmp(2, 2, kPixels);
  for (const char* name : {"CAPITAL.bmp", "hidden.bmp", "plain.bmp", "readonly.bmp", "system.bmp"}) {
    EXPECT_EQ(readBytes(chosen + "\\out\\" + name), bmp) << name;
  }
}

TEST_F(WindowsBatch, AFolderThatCannotBeEnteredEndsWithThePathErrorAndNoPause) {
  const std::string here = testing::currentFolder();
  fake.choice = {FolderChoiceKind::Chosen, dir() + "\\gone"};
  runBatch(fake);
  EXPECT_EQ(fake.out, announcement(dir() + "\\gone") + std::string(messages::kPathError));
  EXPECT_EQ(fake.pauseCalls, 0);
  EXPECT_EQ(testing::currentFolder(), here);
  EXPECT_TRUE(listFolder(dir()).empty());
}

TEST_F(WindowsBatch, ANotAPngFileIsNamedAndAnUnreadableOutputIsReportedAndKept) {
  const std::string chosen = choose("mixed");
  writeBytes(chosen + "\\text.png", Bytes{'h', 'i'});
  writeBytes(chosen + "\\good.png", testing::encodePng(testing::rgbaPicture(2, 2, kPixels)));
  ASSERT_TRUE(std::filesystem::create_directory(chosen + "\\out"));
  writeBytes(chosen + "\\out\\good.bmp", Bytes{7, 7});
  ASSERT_NE(::SetFileAttributesA((chosen + "\\out\\good.bmp").c_str(), FILE_ATTRIBUTE_READONLY), 0);

  runBatch(fake);

  EXPECT_EQ(fake.out,
            announcement(chosen) + std::string(messages::kNotAPngFile) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err, "good.png: " + std::string(messages::cause::kCannotWrite));
  EXPECT_EQ(readBytes(chosen + "\\out\\good.bmp"), (Bytes{7, 7}));
  EXPECT_EQ(listFolder(chosen + "\\out"), std::vector<std::string>{"good.bmp"});
}

// ---------------------------------------------------------------------------------
// Names as the file system spells them.

// A picture of its own for each index, so that a file read or written in place of
// another shows.
std::vector<Bgra> pixelsOf(std::size_t index) {
  const auto low = static_cast<std::uint8_t>(index * 37 + 1);
  return {{low, static_cast<std::uint8_t>(index), 200, 255}, {0, 0, 0, 0}};
}

std::string bmpNameOf(const std::string& pngName) {
  return pngName.substr(0, pngName.size() - 3) + "bmp";
}

// Writes each name as a PNG of its own picture into `folder`.
void writePictures(const std::string& folder, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    writeBytes(folder + "\\" + names[i], testing::encodePng(testing::rgbaPicture(2, 1, pixelsOf(i))));
  }
}

// Every name has its bitmap, of its own picture, in folder\out, and out holds nothing else.
void expectBitmapsOf(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    expected.push_back(bmpNameOf(names[i]));
    EXPECT_EQ(readBytes(folder + "\\out\\" + bmpNameOf(names[i])),
              testing::expectedMaskPairBmp(2, 1, pixelsOf(i)));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listFolder(folder + "\\out"), expected);
}

std::vector<std::string> plus(std::vector<std::string> names, const std::string& more) {
  names.push_back(more);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WindowsBatch, NamesWhoseLookAlikesLeadOutOfTheFolderConvertInsideIt) {
  // What the look-alikes would name, beside the chosen folder and as a network path.
  writeBytes(dir() + "\\parent.png", testing::encodePng(testing::rgbaPicture(1, 1, {{1, 2, 3, 4}})));
  const std::string chosen = choose("chosen");
  writePictures(chosen, testing::hostileNames());

  runBatch(fake);

  EXPECT_EQ(fake.out, announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err, "");
  expectBitmapsOf(chosen, testing::hostileNames());
  EXPECT_EQ(listFolder(chosen), plus(testing::hostileNames(), "out"));
  EXPECT_EQ(listFolder(dir()), (std::vector<std::string>{"chosen", "parent.png"}));
}

TEST_F(WindowsBatch, EveryNameOfAFolderOfMixedScriptsConverts) {
  const std::string chosen = choose("\u6df7\u5728 mixed \u0441\u043c\u0435\u0441\u044c");  // 混在, смесь
  writePictures(chosen, testing::mixedScriptNames());

  runBatch(fake);

  EXPECT_EQ(fake.out, announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err, "");
  expectBitmapsOf(chosen, testing::mixedScriptNames());
}

TEST_F(WindowsBatch, TheChosenFolderIsConvertedNotTheOneItsNameLooksLike) {
  // Each chosen folder beside the folder that a best fit, or the plain form's
  // tidying of a trailing dot or blank, would make of its name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"caf\u00e9", "cafe"}, {"\u00df", "s"}, {"pictures.", "pictures"}, {"photos ", "photos"}};
  for (const auto& [chosenName, lookAlike] : cases) {
    SCOPED_TRACE(chosenName);
    const std::string decoy = dir() + "\\" + lookAlike;
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(decoy)));
    writePictures(decoy, {"decoy.png"});
    ASSERT_TRUE(std::filesystem::create_directory(
        std::filesystem::path(L"\\\\?\\" + utf16FromUtf8(dir() + "\\" + chosenName))));
    const std::string chosen = dir() + "\\" + chosenName;
    fake.choice = {FolderChoiceKind::Chosen, chosen};
    writeBytes("\\\\?\\" + chosen + "\\picked.png",
               testing::encodePng(testing::rgbaPicture(2, 1, pixelsOf(0))));
    fake.out.clear();

    runBatch(fake);

    EXPECT_EQ(fake.out, announcement(chosen) + std::string(messages::kFinished));
    EXPECT_EQ(readBytes("\\\\?\\" + chosen + "\\out\\picked.bmp"),
              testing::expectedMaskPairBmp(2, 1, pixelsOf(0)));
    EXPECT_EQ(listFolder(decoy), std::vector<std::string>{"decoy.png"});
  }
}

TEST_F(WindowsBatch, AFolderWithALongPathIsConvertedWhole) {
  // Deeper than MAX_PATH, and beside it the folder of the path cut to MAX_PATH - 1.
  std::string chosen = dir();
  while (chosen.size() < 320) chosen += "\\" + std::string(60, static_cast<char>('a' + chosen.size() % 26));
  const std::string cut = chosen.substr(0, MAX_PATH - 1);
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + utf16FromUtf8(chosen))));
  std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + utf16FromUtf8(cut)));
  writeBytes("\\\\?\\" + cut + "\\decoy.png", testing::encodePng(testing::rgbaPicture(2, 1, pixelsOf(1))));
  writeBytes("\\\\?\\" + chosen + "\\deep.png", testing::encodePng(testing::rgbaPicture(2, 1, pixelsOf(0))));
  fake.choice = {FolderChoiceKind::Chosen, chosen};

  runBatch(fake);

  EXPECT_EQ(fake.out, announcement(chosen) + std::string(messages::kFinished));
  EXPECT_EQ(fake.err, "");
  EXPECT_EQ(readBytes("\\\\?\\" + chosen + "\\out\\deep.bmp"),
            testing::expectedMaskPairBmp(2, 1, pixelsOf(0)));
  EXPECT_FALSE(testing::fileExists("\\\\?\\" + cut + "\\out"));
}

}  // namespace
}  // namespace maskpair
