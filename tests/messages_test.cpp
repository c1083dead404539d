// The stored Shift-JIS texts: their lengths, and that they read as the Japanese the
// user is meant to see, whichever of the two Shift-JIS tables reads them.

#include "messages/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/iconv_text.h"
#include "tests/support/message_texts.h"

namespace maskpair {
namespace {

namespace japanese = testing::japanese;

std::string toUtf8(std::string_view bytes, const char* from) {
  return testing::convertText(bytes, from, "UTF-8");
}

TEST(Messages, ByteCounts) {
  EXPECT_EQ(messages::kBrowserTitle.size(), 22u);
  EXPECT_EQ(messages::kPathError.size(), 25u);
  // The announcement is stored in two halves around the path; with "%s" between them
  // it is the 72-byte text.
  EXPECT_EQ(messages::kAnnouncementBeforePath.size() + messages::kAnnouncementAfterPath.size() + 2, 72u);
  EXPECT_EQ(messages::kFinished.size(), 15u);
  EXPECT_EQ(messages::kNotAPngFile.size(), 34u);
}

struct TextCase {
  const char* name;
  std::string_view stored;
  std::string_view expected;  // UTF-8
};

// Test names and failures show the case by its label.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class StoredText : public ::testing::TestWithParam<TextCase> {};

TEST_P(StoredText, ReadsAsTheJapaneseText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(toUtf8(c.stored, "CP932"), c.expected);
  // The tool's texts keep clear of the few codes where plain Shift-JIS and CP932 part
  // ways, so a Shift-JIS terminal shows exactly what a CP932 one does.
  EXPECT_EQ(toUtf8(c.stored, "SHIFT_JIS"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    AllTexts, StoredText,
    ::testing::Values(
        TextCase{"BrowserTitle", messages::kBrowserTitle, japanese::kBrowserTitle},
        TextCase{"PathError", messages::kPathError, japanese::kPathError},
        TextCase{"AnnouncementBeforePath", messages::kAnnouncementBeforePath,
                 japanese::kAnnouncementBeforePath},
        TextCase{"AnnouncementAfterPath", messages::kAnnouncementAfterPath, japanese::kAnnouncementAfterPath},
        TextCase{"Finished", messages::kFinished, japanese::kFinished},
        TextCase{"NotAPngFile", messages::kNotAPngFile, japanese::kNotAPngFile},
        TextCase{"PausePrompt", messages::kPausePrompt, japanese::kPausePrompt},
        TextCase{"CannotOpen", messages::cause::kCannotOpen, "ファイルを開けません。\n"},
        TextCase{"NotRegularFile", messages::cause::kNotRegularFile, "通常のファイルではありません。\n"},
        TextCase{"CannotRead", messages::cause::kCannotRead, "ファイルを読み込めません。\n"},
        TextCase{"Damaged", messages::cause::kDamaged, "pngファイルが壊れています。\n"},
        TextCase{"TooLarge", messages::cause::kTooLarge, "画像が大きすぎます。\n"},
        TextCase{"OutOfMemory", messages::cause::kOutOfMemory, "メモリが足りません。\n"},
        TextCase{"CannotCreateOut", messages::cause::kCannotCreateOut, "フォルダoutを作成できません。\n"},
        TextCase{"CannotEnterOut", messages::cause::kCannotEnterOut, "フォルダoutに移動できません。\n"},
        TextCase{"CannotWrite", messages::cause::kCannotWrite, "BMPファイルを書き込めません。\n"},
        TextCase{"NameTooLong", messages::cause::kNameTooLong, "ファイル名が長すぎます。\n"},
        TextCase{"CannotListFolder", messages::cause::kCannotListFolder, japanese::kCannotListFolder},
        TextCase{"OutputNameTaken", messages::cause::kOutputNameTaken, japanese::kOutputNameTaken}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST(Messages, AnnouncementHalvesMakeTheWholeText) {
  const std::string whole =
      std::string(messages::kAnnouncementBeforePath) + "%s" + std::string(messages::kAnnouncementAfterPath);
  EXPECT_EQ(toUtf8(whole, "CP932"),
            "フォルダ%s直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。\n");
}

}  // namespace
}  // namespace maskpair
