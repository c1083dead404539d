// How much of the progress line fits a terminal's row, under the locales users have:
// wide characters are never split, a name the locale cannot read is counted as the
// columns it could take, and nothing past the columns given is kept.

#include "platform/linux/terminal_columns.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/locales.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

struct CutCase {
  const char* label;
  const char* locale;
  std::string text;
  std::size_t columns;
  std::string kept;
  std::size_t taken;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.label;
}

class CutToColumns : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToColumns, KeepsWhatFitsWhole) {
  const CutCase& c = GetParam();
  MASKPAIR_REQUIRE_LOCALE(c.locale);
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
  std::size_t taken = 0;
  const std::string kept = cutToColumns(c.text, c.columns, &taken);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(taken, c.taken);
}

// 絵 (U+7D75) takes two columns; in Shift-JIS it is 0x8A 0x47.
const std::string kPictureUtf8 = "\xe7\xb5\xb5";
const std::string kPictureSjis = "\x8a\x47";

INSTANTIATE_TEST_SUITE_P(
    Texts, CutToColumns,
    ::testing::Values(
        CutCase{"AllFits", "C.UTF-8", "12/30 a.png", 40, "12/30 a.png", 11},
        CutCase{"AsciiCut", "C.UTF-8", "12/30 abcdef.png", 8, "12/30 ab", 8},
        CutCase{"WideCharacterKeptWhole", "C.UTF-8", "ab" + kPictureUtf8 + "c", 4, "ab" + kPictureUtf8, 4},
        CutCase{"WideCharacterNeverHalved", "C.UTF-8", "abc" + kPictureUtf8, 4, "abc", 3},
        CutCase{"ShiftJisWideCharacter", "ja_JP.SJIS", "a" + kPictureSjis + "b", 3, "a" + kPictureSjis, 3},
        CutCase{"UnreadableUtf8CountsAsWide", "C", "a" + kPictureUtf8 + "b", 3, "a" + kPictureUtf8, 3},
        CutCase{"UnreadableUtf8NeverSplit", "C", "ab" + kPictureUtf8, 3, "ab", 2},
        CutCase{"ABrokenByteCountsAsWide", "C.UTF-8",
                "a\xff"
                "b",
                3, "a\xff", 3},
        CutCase{"NoColumns", "C.UTF-8", "abc", 0, "", 0}),
    t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
