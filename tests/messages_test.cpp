// The stored Shift-JIS texts: that they read as the Japanese the user is meant to see,
// whichever of the two Shift-JIS tables reads them, in two-byte characters.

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

class StoredText : public ::testing::TestWithParam<japanese::StoredTextCase> {};

TEST_P(StoredText, ReadsAsTheJapaneseText) {
  const japanese::StoredTextCase& c = GetParam();
  EXPECT_EQ(toUtf8(c.stored, "CP932"), c.expected);
  // The tool's texts keep clear of the few codes where plain Shift-JIS and CP932 part
  // ways, so a Shift-JIS terminal shows exactly what a CP932 one does.
  EXPECT_EQ(toUtf8(c.stored, "SHIFT_JIS"), c.expected);
}

// Bytes a text takes in Shift-JIS: one for each ASCII character, two for each Japanese
// one (Shift-JIS has single-byte forms only for half-width katakana, which the texts do
// not use).
std::size_t shiftJisBytes(std::string_view utf8) {
  std::size_t bytes = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      bytes += 1;
    } else if (byte >= 0xC0) {
      bytes += 2;  // the lead byte of a character outside ASCII
    }
  }
  return bytes;
}

// The texts are stored in two-byte Shift-JIS, not in UTF-8 or in half-width forms: a
// Shift-JIS console shows them in full-width characters, each text as long in bytes as
// its characters make.
TEST_P(StoredText, TakesTwoBytesForEachJapaneseCharacter) {
  const japanese::StoredTextCase& c = GetParam();
  EXPECT_EQ(c.stored.size(), shiftJisBytes(c.expected));
}

INSTANTIATE_TEST_SUITE_P(AllTexts, StoredText, ::testing::ValuesIn(japanese::storedTexts()),
                         japanese::storedTextName);

TEST(Messages, AnnouncementHalvesMakeTheWholeText) {
  const std::string whole =
      std::string(messages::kAnnouncementBeforePath) + "%s" + std::string(messages::kAnnouncementAfterPath);
  EXPECT_EQ(toUtf8(whole, "CP932"),
            "フォルダ%s直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。\n");
}

}  // namespace
}  // namespace maskpair
