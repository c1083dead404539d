/*
 * Sets the stored Shift-JIS texts beside UTF-8 readings typed by hand, so that a test can convert
 * the one and compare it with the other. Readings that have a constant can also be used on their
 * own; the rest stand as literals in the table of storedTexts. Spaces, full-width punctuation and
 * closing newlines are part of the readings. A text changed in messages has to be changed here by
 * hand as well.
 */
#pragma once
// The tool's console texts as a reader sees them, written out in UTF-8 here rather
// than taken from the stored Shift-JIS bytes, so that tests can check those bytes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "messages/messages.h"
#include "tests/support/case_name.h"

namespace maskpair::testing::japanese {

using testing::operator<<;

// Reads "selection of the folder to convert", with no closing newline.
inline constexpr std::string_view kBrowserTitle = "変換するフォルダの選択";
inline constexpr std::string_view kPathError = "エラーです！終了します。\n";
// Just the word for folder, without a space or newline, because the path follows it directly.
inline constexpr std::string_view kAnnouncementBeforePath = "フォルダ";
// Goes on right behind the path: the *.png files directly below it are converted to BMPs for alpha
// transparency in Lanternix.
inline constexpr std::string_view kAnnouncementAfterPath =
    "直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。\n";
inline constexpr std::string_view kFinished = "終了しました。\n";
// Says that this is not a correct png file, while kNotAPng below says that it is not a png file at
// all. They belong to two different stored texts, so one cannot stand in for the other.
inline constexpr std::string_view kNotAPngFile = "正しいpngファイルではありません。\n";
// The three dots have spaces between them, and no newline follows.
inline constexpr std::string_view kPausePrompt = "続行するには何かキーを押してください . . .";
inline constexpr std::string_view kCannotListFolder = "フォルダの中身を読み込めません。\n";
inline constexpr std::string_view kOutputNameTaken = "出力ファイル名が先に変換したファイルと同じです。\n";
inline constexpr std::string_view kPathNotFound = "ファイルまたはフォルダが見つかりません。\n";
inline constexpr std::string_view kNeitherFolderNorPng = "フォルダでもpngファイルでもありません。\n";
inline constexpr std::string_view kPathEmpty = "パスが空です。\n";
inline constexpr std::string_view kPathTooLong = "パスが長すぎます。\n";
inline constexpr std::string_view kPathUnreachable = "パスをたどれません。\n";
// The CannotEnterOut row of the table differs from this by just the folder name out.
inline constexpr std::string_view kCannotEnterFolder = "フォルダに移動できません。\n";
inline constexpr std::string_view kNotAPng = "pngファイルではありません。\n";
inline constexpr std::string_view kOutFolderGone = "出力フォルダoutが変換中に消えました。\n";
inline constexpr std::string_view kLinkNotFollowed = "フォルダへのリンクなので、たどりません。\n";
inline constexpr std::string_view kStateFileIgnored =
    "状態ファイルが壊れているか読めないので、すべての画像を変換します。\n";
inline constexpr std::string_view kStateFileNotWritten = "状態ファイルを書き込めません。\n";
// Ends in a colon and a space instead of a newline, which leaves the line open for a value.
inline constexpr std::string_view kUpToDateBefore = "変更がなく変換しなかった画像: ";
inline constexpr std::string_view kWouldConvert = "変換します。\n";
// Past tense, "deleted". The next reading differs only in its verb ending, which makes it "will
// delete".
inline constexpr std::string_view kOutputPruned = "元の画像がないので削除しました。\n";
inline constexpr std::string_view kOutputWouldBePruned = "元の画像がないので削除します。\n";
inline constexpr std::string_view kWatchFolderGone = "フォルダがなくなったので、監視をやめます。\n";
// The interval of 2 seconds is part of the text, including the space after the digit.
inline constexpr std::string_view kWatchNotNotified =
    "変更の知らせを受けられないので、2 秒ごとに調べます。\n";
inline constexpr std::string_view kWatchOverflow = "変更の知らせがあふれたので、フォルダを調べ直します。\n";
inline constexpr std::string_view kNeedsPath = "パスを指定してください。\n";
inline constexpr std::string_view kUnknownOption = "不明なオプションです。\n";
// Says that the option's value is missing; kBadValue says that the value is not correct.
inline constexpr std::string_view kMissingValue = "オプションの値がありません。\n";
inline constexpr std::string_view kBadValue = "オプションの値が正しくありません。\n";
inline constexpr std::string_view kUsageHint = "使い方は「maskpair --help」で表示されます。\n";

// The announcement for `path`, the path's bytes standing as they are.
inline std::string announcement(std::string_view path) {
  // Nothing is put between the parts: for /tmp/a the line begins フォルダ/tmp/a直下の. The path is not
  // converted, so the result is valid UTF-8 only if the path is. The newline comes from the last
  // part.
  return std::string(kAnnouncementBeforePath) + std::string(path) + std::string(kAnnouncementAfterPath);
}

// One stored text beside what it must read as, for tables over every text.
struct StoredTextCase {
  // Becomes part of a test's name through storedTextName. GoogleTest wants such names unique
  // within a suite and free of spaces and punctuation, so keep to letters and digits.
  const char* name;
  // Both texts are views and copy nothing, so what they point at must outlive the table, as string
  // literals do.
  std::string_view stored;    // Shift-JIS, as the tool holds it
  std::string_view expected;  // UTF-8
};

// Every text the tool shows, each with its reading.
inline std::vector<StoredTextCase> storedTexts() {
  namespace cause = messages::cause;
  // In a row, the name qualified with messages:: or cause:: is the stored text, and the bare name
  // is the reading from this namespace. Dropping the qualifier, as in kFinished twice, would still
  // compile but compare a reading with itself. A text added to messages is covered by tests over
  // this table only once it has a row here.
  return {
      {"BrowserTitle", messages::kBrowserTitle, kBrowserTitle},
      {"PathError", messages::kPathError, kPathError},
      {"AnnouncementBeforePath", messages::kAnnouncementBeforePath, kAnnouncementBeforePath},
      {"AnnouncementAfterPath", messages::kAnnouncementAfterPath, kAnnouncementAfterPath},
      {"Finished", messages::kFinished, kFinished},
      {"NotAPngFile", messages::kNotAPngFile, kNotAPngFile},
      {"PausePrompt", messages::kPausePrompt, kPausePrompt},
      {"CannotOpen", cause::kCannotOpen, "ファイルを開けません。\n"},
      {"NotRegularFile", cause::kNotRegularFile, "通常のファイルではありません。\n"},
      {"CannotRead", cause::kCannotRead, "ファイルを読み込めません。\n"},
      {"Damaged", cause::kDamaged, "pngファイルが壊れています。\n"},
      {"TooLarge", cause::kTooLarge, "画像が大きすぎます。\n"},
      {"OutOfMemory", cause::kOutOfMemory, "メモリが足りません。\n"},
      {"CannotCreateOut", cause::kCannotCreateOut, "フォルダoutを作成できません。\n"},
      {"CannotEnterOut", cause::kCannotEnterOut, "フォルダoutに移動できません。\n"},
      {"CannotWrite", cause::kCannotWrite, "BMPファイルを書き込めません。\n"},
      {"NameTooLong", cause::kNameTooLong, "ファイル名が長すぎます。\n"},
      {"CannotListFolder", cause::kCannotListFolder, kCannotListFolder},
      {"OutputNameTaken", cause::kOutputNameTaken, kOutputNameTaken},
      {"PathNotFound", cause::kPathNotFound, kPathNotFound},
      {"NeitherFolderNorPng", cause::kNeitherFolderNorPng, kNeitherFolderNorPng},
      {"PathEmpty", cause::kPathEmpty, kPathEmpty},
      {"PathTooLong", cause::kPathTooLong, kPathTooLong},
      {"PathUnreachable", cause::kPathUnreachable, kPathUnreachable},
      {"CannotEnterFolder", cause::kCannotEnterFolder, kCannotEnterFolder},
      {"NotAPng", cause::kNotAPng, kNotAPng},
      {"OutFolderGone", cause::kOutFolderGone, kOutFolderGone},
      {"LinkNotFollowed", cause::kLinkNotFollowed, kLinkNotFollowed},
      {"StateFileIgnored", cause::kStateFileIgnored, kStateFileIgnored},
      {"StateFileNotWritten", cause::kStateFileNotWritten, kStateFileNotWritten},
      {"UpToDateBefore", messages::kUpToDateBefore, kUpToDateBefore},
      {"WouldConvert", messages::kWouldConvert, kWouldConvert},
      {"OutputPruned", messages::kOutputPruned, kOutputPruned},
      {"OutputWouldBePruned", messages::kOutputWouldBePruned, kOutputWouldBePruned},
      {"Watching", messages::kWatching, "監視中 (Ctrl+C で終了)"},
      {"WatchConvertedBefore", messages::kWatchConvertedBefore, " に "},
      {"WatchConvertedAfter", messages::kWatchConvertedAfter, " 枚変換、"},
      {"WatchFolderGone", messages::kWatchFolderGone, kWatchFolderGone},
      {"WatchNotNotified", messages::kWatchNotNotified, kWatchNotNotified},
      {"WatchOverflow", messages::kWatchOverflow, kWatchOverflow},
      {"NeedsPath", messages::usage::kNeedsPath, kNeedsPath},
      {"UnknownOption", messages::usage::kUnknownOption, kUnknownOption},
      {"MissingValue", messages::usage::kMissingValue, kMissingValue},
      {"BadValue", messages::usage::kBadValue, kBadValue},
      {"UsageHint", messages::usage::kHint, kUsageHint},
  };
}

// Name generator for parameterized tests: the row for kFinished gives "Finished". The leading ::
// is needed because a plain testing would find maskpair::testing here, not GoogleTest's namespace.
inline std::string storedTextName(const ::testing::TestParamInfo<StoredTextCase>& param) {
  return param.param.name;
}

}  // namespace maskpair::testing::japanese
