// The Windows platform layer on its own, under wine: the texts read in code page
// 932, the pixel memory from GDI, the output folder and its safe replacement, the
// "*.png" listing, whole-file input and entering a folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bitmap/dib_image.h"
#include "messages/messages.h"
#include "platform/current_folder.h"
#include "platform/file_window.h"
#include "platform/output_folder.h"
#include "platform/output_name_key.h"
#include "platform/output_namer.h"
#include "platform/png_entries.h"
#include "platform/windows/code_page_text.h"
#include "platform/windows/utf8_names.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

namespace japanese = testing::japanese;

using testing::Bytes;
using testing::listFolder;
using testing::readBytes;
using testing::writeBytes;

// ---------------------------------------------------------------------------------
// Texts on a console of another code page.

class StoredTextOnAConsole : public ::testing::TestWithParam<japanese::StoredTextCase> {};

// Both sides become UTF-16 before they are compared: the expected text from UTF-8, the stored
// bytes from code page 932. The result therefore does not depend on the code page the test runs
// under.
TEST_P(StoredTextOnAConsole, ReadsAsTheJapaneseTextInCodePage932) {
  const japanese::StoredTextCase& c = GetParam();
  const std::wstring expected = utf16FromCodePage(CP_UTF8, c.expected);
  // A conversion that gave nothing on both sides would compare equal below, so an empty expected
  // text stops the case here.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(utf16FromCodePage(kShiftJisCodePage, c.stored), expected);
}

// One test for each stored text; the last argument names it, so that a failure points at a text
// and not at an index.
INSTANTIATE_TEST_SUITE_P(AllTexts, StoredTextOnAConsole, ::testing::ValuesIn(japanese::storedTexts()),
                         japanese::storedTextName);

TEST(CodePageText, AnEmptyTextStaysEmpty) {
  EXPECT_TRUE(utf16FromCodePage(kShiftJisCodePage, {}).empty());
}

// ---------------------------------------------------------------------------------
// Names between UTF-16 and UTF-8, and as a code page shows them.

class WindowsFiles : public testing::InTempDir {};

// The bytes of `text` in hexadecimal, to name a case whose text a log may not show.
std::string hex(std::string_view text) {
  // Each byte gives two digits, high half first: 0xC3 gives 12 and 3, so "c3". Without the cast to
  // unsigned char, a byte from 0x80 up could be negative where char is signed, and would index
  // before the table.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

struct NameCase {
  std::wstring utf16;
  std::string utf8;
};

TEST(Utf8Names, EveryUtf16NameGoesToUtf8AndBackUnchanged) {
  // The bytes before the "b" stand in a literal of their own because a hex escape takes in every
  // hex digit that follows: "\x80b" would be read as one escape. In the case of 0xDC00 before
  // 0xD800 the halves are in the wrong order, so they form no pair and each is written as its own
  // three bytes.
  const std::vector<NameCase> cases = {
      {L"a.png", "a.png"},
      {L"\u00e9\u00df", "\xc3\xa9\xc3\x9f"},
      {L"\u7d75\uff3c", "\xe7\xb5\xb5\xef\xbc\xbc"},
      {L"\U0001f600", "\xf0\x9f\x98\x80"},  // a pair of surrogates: one character
      {L"\uffff", "\xef\xbf\xbf"},
      // NTFS takes lone surrogates in names; they keep their own three bytes.
      {std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'},
       "a\xed\xa0\x80"
       "b"},
      {std::wstring{static_cast<wchar_t>(0xDC00)}, "\xed\xb0\x80"},
      {std::wstring{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},
      {std::wstring{static_cast<wchar_t>(0xD83D)}, "\xed\xa0\xbd"},  // a pair cut short at the end
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(hex(c.utf8));
    // Both directions are checked against written-out values, since a round trip alone would also
    // pass with two conversions that are wrong in matching ways.
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
  }
}

TEST(Utf8Names, BytesThatAreNoUtf8BecomeOneReplacementEach) {
  // 0xff occurs nowhere in UTF-8, and 0xc3 opens a two-byte character that the text ends before
  // completing. The "a" in front stays as it is.
  EXPECT_EQ(utf16FromUtf8("a\xff\xc3"), std::wstring(L"a\ufffd\ufffd"));
  // Decoded leniently, these two bytes would give 0x2F, a slash, and a name would gain a separator
  // that its bytes do not show.
  EXPECT_EQ(utf16FromUtf8("\xc0\xaf"), std::wstring(L"\ufffd\ufffd"));       // an overlong slash
  // The four bytes would be U+110000, one past the last code point. The count is by byte, so four
  // marks come out and not one.
  EXPECT_EQ(utf16FromUtf8("\xf4\x90\x80\x80"), std::wstring(4, L'\ufffd'));  // beyond U+10FFFF
}

// `shown` holds bytes of `codePage`, not UTF-8: "\x8a\x47" is one character in 932.
struct ShownCase {
  unsigned codePage;
  std::wstring text;
  std::string shown;
};

TEST(CodePageText, ACharacterTheCodePageLacksIsShownAsAQuestionMarkNeverALookAlike) {
  const std::vector<ShownCase> cases = {
      {932, L"..\u00a5a", "..?a"},                 // ¥ would be a backslash
      {1252, L"..\uff3ca", "..?a"},                // ＼ would be a backslash
      {949, L"..\u20a9a", "..?a"},                 // ₩ would be a backslash
      {1252, L"\uff0f\u2215", "??"},               // slashes
      {1252, L"C\uff1a", "C?"},                    // a colon
      {932, L"\u00e9\u00df\u00c5", "???"},         // é, ß, Å would be e, s, A
      {1252, L"\u00e9\u00df\u03a9", "\xe9\xdf?"},  // Ω would be O
      {932, L"\u7d75\\", "\x8a\x47\\"},            // what it has, as it is
      {949, L"\ud55c", "\xc7\xd1"},
      {936, L"\u7b80\uff3c", "\xbc\xf2\xa3\xdc"},  // 936 has ＼ as a character of its own
      {1252, L"\U0001f600", "?"},                  // one character, one mark
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + hex(utf8FromUtf16(c.text)));
    // The comparison is exact, so a best-fit substitute fails as well as a missing character.
    // U+00E9 must give "\xe9" in 1252, which has it, and "?" in 932, which does not.
    EXPECT_EQ(codePageFromUtf16(c.codePage, c.text), c.shown);
  }
}

// ---------------------------------------------------------------------------------
// Output names that are one file.

TEST_F(WindowsFiles, OutputNamesHaveOneKeyExactlyWhenTheFileSystemTakesThemForOneFile) {
  // No expected answer is written beside the pairs, because the file system gives it below. They
  // cover letter case in several scripts, accented against plain letters, one character against
  // its composed and decomposed spellings, a name against itself and two unrelated names.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Sprite.bmp", "sprite.BMP"}, {"\u00c9.bmp", "\u00e9.bmp"},  {"\u03a9.bmp", "\u03c9.bmp"},
      {"\u0416.bmp", "\u0436.bmp"}, {"\uff21.bmp", "\uff41.bmp"},  {"e.bmp", "\u00e9.bmp"},
      {"ss.bmp", "\u00df.bmp"},     {"\u00e9.bmp", "e\u0301.bmp"}, {"\u7d75.bmp", "\u7d75.bmp"},
      {"a.bmp", "b.bmp"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first + " " + second);
    const std::string firstPath = dir() + "\\" + first;
    writeBytes(firstPath, Bytes{1});
    // Only the first name has been created, so if the second is found too, the file system takes
    // both for one file.
    const bool oneFile = second.find('\\') == std::string::npos && testing::fileExists(dir() + "\\" + second);
    // Compares two yes-or-no answers, so it fails both when the keys join names that are two files
    // and when they part names that are one.
    EXPECT_EQ(outputNameKey(first) == outputNameKey(second), oneFile);
    std::filesystem::remove(std::filesystem::path(L"\\\\?\\" + utf16FromUtf8(firstPath)));
  }
}

// ---------------------------------------------------------------------------------
// The pixel memory: a real DIB section, laid out as the bitmap's header says.

TEST(PixelMemory, IsTheBitmapOfADibSectionLaidOutAsTheHeaderSays) {
  DibImage image;
  ASSERT_EQ(image.create(2 * 301, 7, 24), 1);
  // The bitmap's deleter carries the GDI handle, which is the way from the image to the system
  // object behind it.
  const auto bitmap = reinterpret_cast<HBITMAP>(image.bitmap.get_deleter().systemHandle);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section; for another kind of bitmap it
  // returns the smaller size of a BITMAP, so the returned size itself proves the kind.
  ASSERT_EQ(::GetObjectA(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
  // The pixels are the section's own memory and not a copy, so what is written through the pointer
  // is in the bitmap.
  EXPECT_EQ(section.dsBm.bmBits, image.pixels);
  // 602 pixels of 3 bytes make 1806 bytes, which is not a multiple of 4; two more bring the row to
  // 1808. The width was chosen so that this padding is needed.
  EXPECT_EQ(section.dsBm.bmWidthBytes, 2 * 301 * 3 + 2);  // rows made up to whole 32-bit words
  EXPECT_EQ(section.dsBmih.biWidth, 602);
  EXPECT_EQ(section.dsBmih.biHeight, 7);  // bottom-up
  EXPECT_EQ(section.dsBmih.biBitCount, 24);
  EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
}

TEST(PixelMemory, StartsZeroFilledAndTakesEveryByte) {
  DibImage image;
  ASSERT_EQ(image.create(2 * 1000, 500, 24), 1);
  const auto size = static_cast<std::size_t>(image.imageSize);
  std::size_t nonZero = 0;
  // Adds up the bytes that are not zero, so that a failure reports one count and not a line for
  // each byte.
  for (std::size_t i = 0; i < size; ++i) nonZero += image.pixels[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  image.pixels[0] = 1;
  image.pixels[size - 1] = 2;  // the last byte is the bitmap's own
  EXPECT_EQ(image.pixels[size - 1], 2);
}

TEST(PixelMemory, CreatingAgainGivesTheFirstBitmapBack) {
  DibImage image;
  ASSERT_EQ(image.create(64, 64, 24), 1);
  // The handle is taken before the second create, after which the image's deleter belongs to the
  // new bitmap.
  const auto first = reinterpret_cast<HBITMAP>(image.bitmap.get_deleter().systemHandle);
  ASSERT_EQ(image.create(32, 32, 24), 1);
  DIBSECTION section{};
  // GetObject returns 0 for a handle that no longer names an object, which shows that the second
  // create released the first bitmap and did not leak it.
  EXPECT_EQ(::GetObjectA(first, sizeof section, &section), 0);  // deleted
}

TEST(PixelMemory, AnEmptyBitmapStillHasItsByte) {
  DibImage image;
  // Zero width and height count as success, so code using the image can rely on a pointer that is
  // not null even for a picture without pixels.
  ASSERT_EQ(image.create(0, 0, 24), 1);
  EXPECT_NE(image.pixels, nullptr);
}

// ---------------------------------------------------------------------------------
// The output folder and writing a file into it.

FileWriteOutcome writeInto(const OutputFolder& folder, const char* name, const Bytes& bytes) {
  // Takes one file through the whole sequence: the folder writes the bytes, the namer gives the
  // written file its name, and finish returns the outcome. When this returns, the result is
  // settled, so a test can look at the folder at once.
  OutputNamer namer;
  return namer.finish(namer.name(folder.writeFile(name, {{bytes.data(), bytes.size()}})));
}

bool isReadOnly(const char* path) {
  // INVALID_FILE_ATTRIBUTES has all its bits set, the read-only bit among them, so without the
  // first comparison a missing file would count as read-only.
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

TEST_F(WindowsFiles, OutputFolderIsMadeAndAFileWrittenWholeWithNothingElseLeft) {
  const OutputFolder out("out");
  ASSERT_EQ(out.outcome(), OutputFolderOutcome::Ready);
  const Bytes bytes(100000, 0x5A);
  ASSERT_EQ(writeInto(out, "a.bmp", bytes), FileWriteOutcome::Written);
  EXPECT_EQ(readBytes("out/a.bmp"), bytes);
  EXPECT_EQ(listFolder("out"), std::vector<std::string>{"a.bmp"});
  // The folder above is listed as well, so a temporary file left beside "out" would show here.
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"out"});
}

// The workers write ahead of their turn only where the folder tells room to spare.
TEST_F(WindowsFiles, OutputFolderTellsTheRoomLeftOnItsDiskAndNoneWithoutAFolder) {
  const OutputFolder out("out");
  ASSERT_EQ(out.outcome(), OutputFolderOutcome::Ready);
  EXPECT_GT(out.freeBytes(), 0u);
  // With Refuse the missing folder is not made; the zero then reads as no room to spare, which
  // keeps workers from writing ahead into it.
  const OutputFolder missing("missing", MissingFolder::Refuse);
  EXPECT_EQ(missing.freeBytes(), 0u);
}

TEST_F(WindowsFiles, AnOlderFileIsReplacedAndTheRestOfTheFolderKept) {
  ASSERT_TRUE(std::filesystem::create_directory("out"));
  // The older file is much longer than the new one, 5000 bytes against 3, so any tail left by
  // writing over it in place would show in the comparison.
  writeBytes("out/a.bmp", Bytes(5000, 1));
  writeBytes("out/b.bmp", Bytes{1, 2, 3});
  const OutputFolder out("out");
  ASSERT_EQ(out.outcome(), OutputFolderOutcome::Ready);
  ASSERT_EQ(writeInto(out, "a.bmp", Bytes{9, 8, 7}), FileWriteOutcome::Written);
  EXPECT_EQ(readBytes("out/a.bmp"), (Bytes{9, 8, 7}));
  EXPECT_EQ(readBytes("out/b.bmp"), (Bytes{1, 2, 3}));
  EXPECT_EQ(listFolder("out"), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// An older output that another program holds open without sharing (a viewer, a
// virus scanner) is waited for: let go soon, it is replaced; held past the wait, the
// new output fails and the older one stays.
TEST_F(WindowsFiles, AnOlderFileHeldOpenIsWaitedForThenReplacedOrKept) {
  ASSERT_TRUE(std::filesystem::create_directory("out"));
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go after 300 ms" : "held throughout");
    // Written afresh in each round, because the first round leaves the new bytes 9, 8, 7 behind.
    writeBytes("out/a.bmp", Bytes{1, 2, 3});
    // A share mode of 0 refuses every other open of the file, including those for deleting or
    // replacing it, until this handle is closed.
    HANDLE held =
        ::CreateFileW(L"out\\a.bmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Checked before the thread starts: an assertion that returned while the thread was still
    // joinable would end the whole program.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread holder([&] {
      if (letGo) {
        ::Sleep(300);
        ::CloseHandle(std::exchange(held, INVALID_HANDLE_VALUE));
      }
    });
    const OutputFolder out("out");
    const FileWriteOutcome outcome = writeInto(out, "a.bmp", Bytes{9, 8, 7});
    holder.join();
    // Closed only now, so in the second round the file stayed held for the whole write. It must
    // come before the bytes are read back, because the exclusive handle would refuse that open
    // too.
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    if (letGo) {
      EXPECT_EQ(outcome, FileWriteOutcome::Written);
      EXPECT_EQ(readBytes("out/a.bmp"), (Bytes{9, 8, 7}));
    } else {
      // The failure is WriteFailed and not CannotCreate, which is the outcome for a read-only file
      // or a folder under the name.
      EXPECT_EQ(outcome, FileWriteOutcome::WriteFailed);
      EXPECT_EQ(readBytes("out/a.bmp"), (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(listFolder("out"), std::vector<std::string>{"a.bmp"}) << "a temporary stayed";
  }
}

TEST_F(WindowsFiles, AReadOnlyOlderFileIsRefusedAndKept) {
  ASSERT_TRUE(std::filesystem::create_directory("out"));
  writeBytes("out/a.bmp", Bytes{1, 2, 3});
  ASSERT_NE(::SetFileAttributesA("out/a.bmp", FILE_ATTRIBUTE_READONLY), 0);
  const OutputFolder out("out");
  EXPECT_EQ(writeInto(out, "a.bmp", Bytes(64, 7)), FileWriteOutcome::CannotCreate);
  EXPECT_EQ(readBytes("out/a.bmp"), (Bytes{1, 2, 3}));
  // The attribute must survive too: a replacement that cleared it first and then gave up would
  // leave the user's file changed.
  EXPECT_TRUE(isReadOnly("out/a.bmp"));
  EXPECT_EQ(listFolder("out"), std::vector<std::string>{"a.bmp"});
}

TEST_F(WindowsFiles, AReplacedFileKeepsTheOlderOnesHiddenAndSystemAttributes) {
  struct Case {
    const char* name;
    DWORD older;
  };
  // Only these two bits are compared. The archive bit is left out because Windows sets it by
  // itself on files that are written.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const std::vector<Case> cases = {{"plain.bmp", FILE_ATTRIBUTE_ARCHIVE},
                                   {"hidden.bmp", FILE_ATTRIBUTE_HIDDEN},
                                   {"system.bmp", FILE_ATTRIBUTE_SYSTEM},
                                   {"both.bmp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
  ASSERT_TRUE(std::filesystem::create_directory("out"));
  for (const Case& c : cases) {
    const std::string path = std::string("out\\") + c.name;
    writeBytes(path, Bytes{1, 2, 3});
    // Set after the bytes are written, since Windows refuses to overwrite a hidden or system file
    // through an open that does not name the same attributes.
    ASSERT_NE(::SetFileAttributesA(path.c_str(), c.older), 0) << c.name;
  }
  const OutputFolder out("out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(writeInto(out, c.name, Bytes{9, 8}), FileWriteOutcome::Written);
    EXPECT_EQ(readBytes(std::string("out\\") + c.name), (Bytes{9, 8}));
    const DWORD now = ::GetFileAttributesA((std::string("out\\") + c.name).c_str());
    ASSERT_NE(now, INVALID_FILE_ATTRIBUTES);
    // For "both.bmp" both sides must be 6 (hidden 2, system 4). For "plain.bmp" the archive bit is
    // masked away, so both must be 0.
    EXPECT_EQ(now & kKept, c.older & kKept);
  }
  // A new file gets none of them.
  ASSERT_EQ(writeInto(out, "new.bmp", Bytes{7}), FileWriteOutcome::Written);
  // If the file were missing, the all-ones error value would leave 6 after the mask, so this fails
  // in that case as well.
  EXPECT_EQ(::GetFileAttributesA("out\\new.bmp") & kKept, 0u);
  EXPECT_EQ(listFolder("out").size(), cases.size() + 1);
}

TEST_F(WindowsFiles, AFolderUnderTheOutputNameIsRefusedAndKept) {
  // Makes "out" and, inside it, a folder that already bears the name of the output file.
  ASSERT_TRUE(std::filesystem::create_directories("out/a.bmp"));
  const OutputFolder out("out");
  EXPECT_EQ(writeInto(out, "a.bmp", Bytes(64, 7)), FileWriteOutcome::CannotCreate);
  EXPECT_TRUE(testing::folderExists("out/a.bmp"));
  EXPECT_EQ(listFolder("out"), std::vector<std::string>{"a.bmp"});
}

TEST_F(WindowsFiles, AFileNamedOutCannotBeEnteredAndNothingIsWrittenBesideIt) {
  writeBytes("out", Bytes{4});
  const OutputFolder out("out");
  EXPECT_EQ(out.outcome(), OutputFolderOutcome::CannotEnter);
  // Asks only that the write does not succeed, and leaves open which failure is reported for a
  // folder that was not entered.
  EXPECT_NE(writeInto(out, "a.bmp", Bytes(64, 7)), FileWriteOutcome::Written);
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"out"});
  EXPECT_EQ(readBytes("out"), Bytes{4});
}

TEST_F(WindowsFiles, AMissingFolderAboveOutCannotBeCreated) {
  const OutputFolder out("missing/out");
  EXPECT_EQ(out.outcome(), OutputFolderOutcome::CannotCreate);
  // The parent is not created on the way: only the last part of the path may be made.
  EXPECT_TRUE(listFolder(".").empty());
}

// ---------------------------------------------------------------------------------
// The "*.png" entries of the current folder.

TEST_F(WindowsFiles, ListingGivesEveryPngEntryInAnyCaseAndMarksFolders) {
  // "d.pngx" is there because a Windows search for "*.png" can also match a file's short 8.3 name,
  // whose extension is cut to three letters. "png" has no dot and so no extension.
  for (const char* name : {"a.png", "B.PNG", "c.Png", ".hidden.png", "d.pngx", "e.txt", "png"}) {
    writeBytes(name, Bytes{1});
  }
  ASSERT_TRUE(std::filesystem::create_directory("f.png"));
  ASSERT_TRUE(std::filesystem::create_directory("g"));
  const PngListing listing = listPngEntries();
  EXPECT_TRUE(listing.complete);
  std::vector<std::string> files;
  std::vector<std::string> folders;
  for (const DirectoryEntry& entry : listing.entries)
    (entry.isFolder ? folders : files).push_back(entry.name);
  // Sorted because the listing promises no order here. The order is by byte value, so "." comes
  // before capitals and capitals before small letters.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".hidden.png", "B.PNG", "a.png", "c.Png"}));
  EXPECT_EQ(folders, std::vector<std::string>{"f.png"});
}

TEST_F(WindowsFiles, ListingAFolderWithoutPngFilesGivesNothing) {
  writeBytes("a.bmp", Bytes{1});
  const PngListing listing = listPngEntries();
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_TRUE(listing.complete);  // nothing to list is no failure
}

// ---------------------------------------------------------------------------------
// Input a window at a time, and entering a folder.

// Everything that windows of at most `count` bytes give of the open `file`.
Bytes readInWindows(FileWindow& file, std::size_t count, std::size_t& largestWindow) {
  Bytes all;
  largestWindow = 0;
  // The loop stops as soon as fill returns false, which by itself does not tell the end of the
  // file from a failed read; the test asks failed() afterwards.
  while (file.fill(count)) {
    all.insert(all.end(), file.begin(), file.end());
    largestWindow = std::max(largestWindow, static_cast<std::size_t>(file.end() - file.begin()));
  }
  return all;
}

TEST_F(WindowsFiles, AFileIsReadInWindowsOfBoundedSizeAndAnEmptyOneGivesNoBytes) {
  // Longer than three of the largest windows, so that even the largest size needs several fills.
  Bytes bytes(3 * kMaxFileWindowBytes + 70000);
  // As 7 is odd, the values repeat only every 256 bytes, so windows that are swapped or shifted by
  // another distance change the result. A lost or doubled window changes the length.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  writeBytes("x.png", bytes);
  writeBytes("empty.png", {});
  for (const std::size_t count :
       {std::size_t{8}, std::size_t{1000}, kMaxFileWindowBytes, 4 * kMaxFileWindowBytes}) {
    SCOPED_TRACE(count);
    FileWindow file;
    ASSERT_EQ(file.open("x.png"), FileReadOutcome::Opened);
    std::size_t largest = 0;
    EXPECT_EQ(readInWindows(file, count, largest), bytes);
    // The last size asks for four times the limit and must be held to the limit; a request for 8
    // must give windows of at most 8.
    EXPECT_EQ(largest, std::min(count, kMaxFileWindowBytes));
    EXPECT_FALSE(file.failed());
  }
  FileWindow empty;
  ASSERT_EQ(empty.open("empty.png"), FileReadOutcome::Opened);
  // The very first fill returns false for an empty file, and that counts as its end and not as an
  // error.
  EXPECT_FALSE(empty.fill(8));
  EXPECT_FALSE(empty.failed());
}

TEST_F(WindowsFiles, WhatIsNoFileIsTurnedAway) {
  struct Case {
    const char* name;
    FileReadOutcome expected;
  };
  ASSERT_TRUE(std::filesystem::create_directory("folder.png"));
  // A device's name is a name like any other in a folder: NUL there is no file.
  for (const Case& c :
       {Case{"missing.png", FileReadOutcome::CannotOpen}, Case{"NUL", FileReadOutcome::CannotOpen},
        Case{"con.png", FileReadOutcome::CannotOpen}, Case{"folder.png", FileReadOutcome::NotRegular}}) {
    SCOPED_TRACE(c.name);
    FileWindow file;
    EXPECT_EQ(file.open(c.name), c.expected);
  }
}

TEST_F(WindowsFiles, FilesNamedLikeDevicesAreReadAsTheFilesTheyAre) {
  for (const char* name : {"con.png", "CONIN$.png", "com1.png", "NUL"}) {
    SCOPED_TRACE(name);
    // A device opened in the file's place would not give back these four bytes; NUL, for one,
    // reads as empty.
    const Bytes bytes = {static_cast<std::uint8_t>(name[0]), 1, 2, 3};
    writeBytes(dir() + "\\" + name, bytes);
    FileWindow file;
    // Opened by the bare name, the form in which Windows would otherwise take "NUL" for the
    // device, while the file was written through its full path.
    ASSERT_EQ(file.open(name), FileReadOutcome::Opened);
    std::size_t largest = 0;
    EXPECT_EQ(readInWindows(file, 8, largest), bytes);
  }
}

TEST_F(WindowsFiles, EnteringAFolderChangesTheCurrentFolderOnlyWhenItExists) {
  ASSERT_TRUE(std::filesystem::create_directory("inner"));
  EXPECT_FALSE(enterFolder(dir() + "\\missing"));
  // A failed attempt must leave the process where it was, since relative names such as "out" are
  // looked up from the current folder.
  EXPECT_EQ(testing::currentFolder(), dir());
  ASSERT_TRUE(enterFolder(dir() + "\\inner"));
  EXPECT_EQ(testing::currentFolder(), dir() + "\\inner");
}

}  // namespace
}  // namespace maskpair
