#pragma once
// The tool's console texts as a reader sees them, written out in UTF-8 here rather
// than taken from the stored Shift-JIS bytes, so that tests can check those bytes.

#include <string>
#include <string_view>

namespace maskpair::testing::japanese {

inline constexpr std::string_view kBrowserTitle = "変換するフォルダの選択";
inline constexpr std::string_view kPathError = "エラーです！終了します。\n";
inline constexpr std::string_view kAnnouncementBeforePath = "フォルダ";
inline constexpr std::string_view kAnnouncementAfterPath =
    "直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。\n";
inline constexpr std::string_view kFinished = "終了しました。\n";
inline constexpr std::string_view kNotAPngFile = "正しいpngファイルではありません。\n";
inline constexpr std::string_view kPausePrompt = "続行するには何かキーを押してください . . .";
inline constexpr std::string_view kCannotListFolder = "フォルダの中身を読み込めません。\n";
inline constexpr std::string_view kOutputNameTaken = "出力ファイル名が先に変換したファイルと同じです。\n";

// The announcement for `path`, the path's bytes standing as they are.
inline std::string announcement(std::string_view path) {
  return std::string(kAnnouncementBeforePath) + std::string(path) + std::string(kAnnouncementAfterPath);
}

}  // namespace maskpair::testing::japanese
