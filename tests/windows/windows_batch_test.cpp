// The batch front end on real Windows folders under wine, the folder browser, the
// console and the pause replaced by a fake: files that Windows marks hidden, system
// or read-only are converted like any other, folders named like a PNG are not, and
// a chosen folder that cannot be entered ends the run with the path error.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "messages/messages.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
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
    std::filesystem::create_directory(path);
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

}  // namespace
}  // namespace maskpair
