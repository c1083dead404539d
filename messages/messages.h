#pragma once
// Every text the tool shows, stored as the exact Shift-JIS bytes it was written in.
// The console layer converts them to the user's codeset on output; paths and file
// names are never part of these texts, they are printed beside them verbatim.

#include <string_view>

namespace maskpair::messages {

using namespace std::string_view_literals;

// 変換するフォルダの選択 (Choice of the folder to convert): the folder browser's title.
inline constexpr std::string_view kBrowserTitle =
    "\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x91\x49\x91\xf0"sv;

// エラーです！終了します。 (Error! Exiting.): the chosen item has no usable folder path.
inline constexpr std::string_view kPathError =
    "\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x49\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"sv;

// フォルダ%s直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。
// (Converts the *.png files directly under folder %s into BMPs for alpha-channel
// transparency in Lanternix.) Split at %s: the path goes between the two halves.
inline constexpr std::string_view kAnnouncementBeforePath = "\x83\x74\x83\x48\x83\x8b\x83\x5f"sv;
inline constexpr std::string_view kAnnouncementAfterPath =
    "\x92\xbc\x89\xba\x82\xcc\x2a\x2e\x70\x6e\x67\x82\xf0\x4c\x61\x6e\x74\x65\x72\x6e\x69\x78\x82\xc5"
    "\x82\xcc\x83\xbf\x83\x60\x83\x83\x83\x93\x83\x6c\x83\x8b\x93\xa7\x89\xdf\x97\x70\x42\x4d\x50\x82"
    "\xc9\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"sv;

// 終了しました。 (Finished.): after the last entry.
inline constexpr std::string_view kFinished = "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"sv;

// 正しいpngファイルではありません。 (This is not a valid png file.): signature test failed.
inline constexpr std::string_view kNotAPngFile =
    "\x90\xb3\x82\xb5\x82\xa2\x70\x6e\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82"
    "\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;

// 続行するには何かキーを押してください . . . (Press any key to continue . . .): the pause prompt.
inline constexpr std::string_view kPausePrompt =
    "\x91\xb1\x8d\x73\x82\xb7\x82\xe9\x82\xc9\x82\xcd\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f"
    "\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x20\x2e\x20\x2e\x20\x2e"sv;

// What libpng said about a file, on standard error, each line after "<file name>: ":
// "libpng warning: <its text>" or "libpng error: <its text>", libpng's own English
// words, and for a warning that came more than once " (<count>回)" before the line end.
inline constexpr std::string_view kLibpngWarning = "libpng warning: "sv;
inline constexpr std::string_view kLibpngError = "libpng error: "sv;
inline constexpr std::string_view kLineEnd = "\n"sv;
inline constexpr std::string_view kCountBefore = " ("sv;
// 回) (times), after the count.
inline constexpr std::string_view kCountAfter = "\x89\xf1)\n"sv;
// ほかの種類の警告 (Warnings of other kinds): in place of a warning's text, for those
// that came after the first eight kinds, with their count.
inline constexpr std::string_view kOtherWarnings =
    "\x82\xd9\x82\xa9\x82\xcc\x8e\xed\x97\xde\x82\xcc\x8c\x78\x8d\x90"sv;

// Causes named on standard error, after "<file name>: ", when one file cannot be converted.
// 変更がなく変換しなかった画像: <m>/<n> 枚 (Pictures unchanged and not converted: m of n): with
// -u, before the closing text.
inline constexpr std::string_view kUpToDateBefore =
    "\x95\xcf\x8d\x58\x82\xaa\x82\xc8\x82\xad\x95\xcf\x8a\xb7\x82\xb5\x82\xc8\x82\xa9\x82\xc1\x82\xbd"
    "\x89\xe6\x91\x9c\x3a\x20"sv;
inline constexpr std::string_view kUpToDateAfter = "\x20\x96\x87\n"sv;

// 変換します。 (Would be converted.): with -n, after the name of each picture that a run
// would convert.
inline constexpr std::string_view kWouldConvert = "\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"sv;
// 元の画像がないので削除しました。 (Its source is gone: removed.): with --prune, after the
// path of an output the tool had written from a source that is no longer there.
inline constexpr std::string_view kOutputPruned =
    "\x8c\xb3\x82\xcc\x89\xe6\x91\x9c\x82\xaa\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x8d\xed\x8f\x9c\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"sv;
// 元の画像がないので削除します。 (Its source is gone: would be removed.): the same with -n.
inline constexpr std::string_view kOutputWouldBePruned =
    "\x8c\xb3\x82\xcc\x89\xe6\x91\x9c\x82\xaa\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x8d\xed\x8f\x9c\x82\xb5"
    "\x82\xdc\x82\xb7\x81\x42\n"sv;

// 監視中 (Ctrl+C で終了) (Watching; Ctrl+C ends it): a watch's status line, on a terminal only.
inline constexpr std::string_view kWatching =
    "\x8a\xc4\x8e\x8b\x92\x86\x20\x28\x43\x74\x72\x6c\x2b\x43\x20\x82\xc5\x8f\x49\x97\xb9\x29"sv;
// <時刻> に <n> 枚変換、 (At <time>, <n> converted, ): on the status line after a batch of a
// watch, the time and the count between them, kWatching after them.
inline constexpr std::string_view kWatchConvertedBefore = "\x20\x82\xc9\x20"sv;
inline constexpr std::string_view kWatchConvertedAfter = "\x20\x96\x87\x95\xcf\x8a\xb7\x81\x41"sv;
// フォルダがなくなったので、監視をやめます。 (The folder is gone: it is no longer watched.): after "<path>:
// ".
inline constexpr std::string_view kWatchFolderGone =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xaa\x82\xc8\x82\xad\x82\xc8\x82\xc1\x82\xbd\x82\xcc\x82\xc5"
    "\x81\x41\x8a\xc4\x8e\x8b\x82\xf0\x82\xe2\x82\xdf\x82\xdc\x82\xb7\x81\x42\x0a"sv;
// 変更の知らせを受けられないので、2 秒ごとに調べます。 (Its changes are not told to the
// tool: it is looked at every 2 seconds.): after "<path>: ", once in a watch.
inline constexpr std::string_view kWatchNotNotified =
    "\x95\xcf\x8d\x58\x82\xcc\x92\x6d\x82\xe7\x82\xb9\x82\xf0\x8e\xf3\x82\xaf\x82\xe7\x82\xea\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x81\x41\x32\x20\x95\x62\x82\xb2\x82\xc6\x82\xc9\x92\xb2\x82\xd7\x82\xdc"
    "\x82\xb7\x81\x42\x0a"sv;
// 変更の知らせがあふれたので、フォルダを調べ直します。 (More changes came than
// could be told: the folders are looked at again.): once in a watch.
inline constexpr std::string_view kWatchOverflow =
    "\x95\xcf\x8d\x58\x82\xcc\x92\x6d\x82\xe7\x82\xb9\x82\xaa\x82\xa0\x82\xd3\x82\xea\x82\xbd\x82\xcc"
    "\x82\xc5\x81\x41\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x92\xb2\x82\xd7\x92\xbc\x82\xb5\x82\xdc"
    "\x82\xb7\x81\x42\x0a"sv;

namespace cause {
// ファイルを開けません。 (The file cannot be opened.)
inline constexpr std::string_view kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// 通常のファイルではありません。 (Not a regular file.)
inline constexpr std::string_view kNotRegularFile =
    "\x92\xca\x8f\xed\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42\n"sv;
// ファイルを読み込めません。 (The file cannot be read.)
inline constexpr std::string_view kCannotRead =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x42\n"sv;
// pngファイルが壊れています。 (The png file is damaged.)
inline constexpr std::string_view kDamaged =
    "\x70\x6e\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82"
    "\xb7\x81\x42\n"sv;
// 画像が大きすぎます。 (The picture is too large.)
inline constexpr std::string_view kTooLarge =
    "\x89\xe6\x91\x9c\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n"sv;
// メモリが足りません。 (Not enough memory.)
inline constexpr std::string_view kOutOfMemory =
    "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// フォルダoutを作成できません。 (The folder out cannot be created.)
inline constexpr std::string_view kCannotCreateOut =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x6f\x75\x74\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82"
    "\xb9\x82\xf1\x81\x42\n"sv;
// フォルダoutに移動できません。 (The folder out cannot be entered.)
inline constexpr std::string_view kCannotEnterOut =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x6f\x75\x74\x82\xc9\x88\xda\x93\xae\x82\xc5\x82\xab\x82\xdc\x82"
    "\xb9\x82\xf1\x81\x42\n"sv;
// BMPファイルを書き込めません。 (The BMP file cannot be written.)
inline constexpr std::string_view kCannotWrite =
    "\x42\x4d\x50\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82"
    "\xb9\x82\xf1\x81\x42\n"sv;
// ファイル名が長すぎます。 (The file name is too long.)
inline constexpr std::string_view kNameTooLong =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n"sv;
// フォルダの中身を読み込めません。 (The folder's contents cannot be read.): after
// "<folder path>: ", when the chosen folder can be entered but not listed, or its
// listing breaks off part way.
inline constexpr std::string_view kCannotListFolder =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x92\x86\x90\x67\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// pngファイルではありません。 (Not a png file.): with paths, after the not-a-PNG message
// on standard output, so that standard error names every file that failed.
inline constexpr std::string_view kNotAPng =
    "\x70\x6e\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x42\n"sv;
// 出力フォルダoutが変換中に消えました。 (The output folder out went away during the
// conversion.): the output was named into a folder that had been removed meanwhile.
inline constexpr std::string_view kOutFolderGone =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x48\x83\x8b\x83\x5f\x6f\x75\x74\x82\xaa\x95\xcf\x8a\xb7\x92\x86\x82\xc9"
    "\x8f\xc1\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"sv;
// 出力ファイル名が先に変換したファイルと同じです。 (The output file name is the same as
// that of a file converted earlier.): two sources such as a.png and a.PNG make one
// output name; the one converted first in the run keeps it.
inline constexpr std::string_view kOutputNameTaken =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x90\xe6\x82\xc9\x95\xcf\x8a\xb7"
    "\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc6\x93\xaf\x82\xb6\x82\xc5\x82\xb7\x81\x42\n"sv;

// Causes named on standard error after "<path>: ", for a path given on the command line.
// ファイルまたはフォルダが見つかりません。 (No such file or folder.)
inline constexpr std::string_view kPathNotFound =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xdc\x82\xbd\x82\xcd\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xaa"
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// フォルダでもpngファイルでもありません。 (Neither a folder nor a png file.)
inline constexpr std::string_view kNeitherFolderNorPng =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc5\x82\xe0\x70\x6e\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82"
    "\xc5\x82\xe0\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// パスが空です。 (The path is empty.)
inline constexpr std::string_view kPathEmpty = "\x83\x70\x83\x58\x82\xaa\x8b\xf3\x82\xc5\x82\xb7\x81\x42\n"sv;
// パスが長すぎます。 (The path is too long.)
inline constexpr std::string_view kPathTooLong =
    "\x83\x70\x83\x58\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n"sv;
// パスをたどれません。 (The path cannot be followed: no right to pass a folder on
// the way, or a loop of links.)
inline constexpr std::string_view kPathUnreachable =
    "\x83\x70\x83\x58\x82\xf0\x82\xbd\x82\xc7\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// フォルダへのリンクなので、たどりません。 (A link to a folder: it is not followed.):
// a run over a tree passes it over.
inline constexpr std::string_view kLinkNotFollowed =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xd6\x82\xcc\x83\x8a\x83\x93\x83\x4e\x82\xc8\x82\xcc\x82\xc5"
    "\x81\x41\x82\xbd\x82\xc7\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// 状態ファイルが壊れているか読めないので、すべての画像を変換します。 (The state file is damaged
// or cannot be read: every picture is converted.): after out/.maskpair-state's path.
inline constexpr std::string_view kStateFileIgnored =
    "\x8f\xf3\x91\xd4\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xe9"
    "\x82\xa9\x93\xc7\x82\xdf\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x81\x41\x82\xb7\x82\xd7\x82\xc4\x82\xcc"
    "\x89\xe6\x91\x9c\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"sv;
// 状態ファイルを書き込めません。 (The state file cannot be written.): the outputs stand; a
// later run converts again what it cannot tell.
inline constexpr std::string_view kStateFileNotWritten =
    "\x8f\xf3\x91\xd4\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42\n"sv;
// フォルダに移動できません。 (The folder cannot be entered.)
inline constexpr std::string_view kCannotEnterFolder =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc9\x88\xda\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x42\n"sv;
}  // namespace cause

// A command line the tool cannot take, on standard error: "maskpair: <option>: " and
// the cause, then the hint on a line of its own.
namespace usage {
inline constexpr std::string_view kProgramName = "maskpair: "sv;
// 不明なオプションです。 (Unknown option.)
inline constexpr std::string_view kUnknownOption =
    "\x95\x73\x96\xbe\x82\xc8\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xc5\x82\xb7\x81\x42\n"sv;
// オプションの値がありません。 (The option's value is missing.)
inline constexpr std::string_view kMissingValue =
    "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xcc\x92\x6c\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// オプションの値が正しくありません。 (The option's value is not valid.)
inline constexpr std::string_view kBadValue =
    "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xcc\x92\x6c\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"sv;
// パスを指定してください。 (Give a PATH.): an option that works only on PATHs came without one.
inline constexpr std::string_view kNeedsPath =
    "\x83\x70\x83\x58\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"
    "\x0a"sv;
// 使い方は「maskpair --help」で表示されます。 (`maskpair --help` shows the usage.)
inline constexpr std::string_view kHint =
    "\x8e\x67\x82\xa2\x95\xfb\x82\xcd\x81\x75maskpair --help\x81\x76\x82\xc5\x95\x5c\x8e\xa6\x82\xb3\x82\xea"
    "\x82\xdc\x82\xb7\x81\x42\n"sv;
}  // namespace usage

}  // namespace maskpair::messages
