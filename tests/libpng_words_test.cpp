// What libpng says about a file, as the built tool tells it: every line names the
// file, each kind of warning comes once with how often it came, libpng's error comes
// before the damaged cause, and standard output is as without any of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_chunks.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = testing;
using t::Bytes;
using t::PngChunk;

// `count` chunks of `type` holding `data`, each with a wrong CRC.
std::vector<PngChunk> badCrcChunks(const std::string& type, int count, const Bytes& data = {'k', 0, 'v'}) {
  return std::vector<PngChunk>(static_cast<std::size_t>(count), PngChunk{type, data, true});
}

// A 3 x 2 picture of zeros with `extra` chunks before its image data and `idatBadCrc`
// saying whether the image data's own CRC is wrong.
Bytes pictureWith(const std::vector<PngChunk>& extra, bool idatBadCrc = false) {
  std::vector<PngChunk> chunks = t::splitPng(t::zeroPng(3, 2, 8, 6));
  const std::size_t idat = t::chunkIndex(chunks, "IDAT");
  chunks[idat].badCrc = idatBadCrc;
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(idat), extra.begin(), extra.end());
  return t::joinPng(chunks);
}

std::vector<PngChunk> joined(std::initializer_list<std::vector<PngChunk>> parts) {
  std::vector<PngChunk> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Ancillary chunks no decoder knows, each of its own name: a kind of warning each.
std::vector<PngChunk> unknownChunksOfNames(int names, int each) {
  std::vector<PngChunk> chunks;
  for (int i = 0; i < names; ++i) {
    const std::string type = std::string("pr") + static_cast<char>('A' + i) + "v";
    for (int j = 0; j < each; ++j) chunks.push_back({type, {1}, true});
  }
  return chunks;
}

struct WordsCase {
  const char* name;
  Bytes file;
  std::string err;  // all of standard error, in UTF-8
  bool converts;
};

const std::string kDamagedLine = "x.png: pngファイルが壊れています。\n";

std::vector<WordsCase> wordsCases() {
  std::string ninthKinds;
  for (int i = 0; i < 8; ++i) {
    ninthKinds +=
        std::string("x.png: libpng warning: pr") + static_cast<char>('A' + i) + "v: CRC error (2回)\n";
  }
  return {
      {"TwentyThousandOfOneKind", pictureWith(badCrcChunks("tEXt", 20000)),
       "x.png: libpng warning: tEXt: CRC error (20000回)\n", true},
      {"OnceIsNotCounted", pictureWith(badCrcChunks("tEXt", 1)), "x.png: libpng warning: tEXt: CRC error\n",
       true},
      {"KindsInTheOrderTheyFirstCame",
       pictureWith(joined(
           {badCrcChunks("zTXt", 2), badCrcChunks("tEXt", 3), badCrcChunks("zTXt", 1), {{"tRNS", {0, 1}}}})),
       "x.png: libpng warning: zTXt: CRC error (3回)\n"
       "x.png: libpng warning: tEXt: CRC error (3回)\n"
       "x.png: libpng warning: tRNS: invalid with alpha channel\n",
       true},
      {"KindsBeyondEightTogether", pictureWith(unknownChunksOfNames(11, 2)),
       ninthKinds + "x.png: libpng warning: ほかの種類の警告 (6回)\n", true},
      {"WarningsThenTheErrorThenTheCause", pictureWith(badCrcChunks("tEXt", 4), true),
       "x.png: libpng warning: tEXt: CRC error (4回)\n"
       "x.png: libpng error: IDAT: CRC error\n" +
           kDamagedLine,
       false},
      {"ErrorAlone", pictureWith({}, true), "x.png: libpng error: IDAT: CRC error\n" + kDamagedLine, false},
  };
}

class LibpngWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(LibpngWords, AreToldUnderTheFilesName) {
  const WordsCase& c = GetParam();
  t::TempDir folder;
  t::writeBytes(folder.file("x.png"), c.file);
  t::ToolRun run;
  run.workingDir = folder.path();
  run.input = folder.path() + "\n";
  const t::ToolResult result = t::runTool(run);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, t::japanese::announcement(folder.path()) + std::string(t::japanese::kFinished));
  EXPECT_EQ(result.err, c.err);
  if (c.converts) {
    const std::vector<t::Bgra> transparent(6, t::Bgra{0, 0, 0, 0});
    EXPECT_TRUE(t::readBytes(folder.file("out/x.bmp")) == t::expectedMaskPairBmp(3, 2, transparent));
  } else {
    EXPECT_FALSE(t::folderExists(folder.file("out")));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LibpngWords, ::testing::ValuesIn(wordsCases()), t::NamedAfterCase());

// Each file's words are its own: counted afresh for every file and named by it.
TEST(LibpngWordsInABatch, AreCountedForEachFileOnItsOwn) {
  t::TempDir folder;
  t::writeBytes(folder.file("a.png"), pictureWith(badCrcChunks("tEXt", 3)));
  t::writeBytes(folder.file("b.png"), pictureWith(badCrcChunks("tEXt", 5)));
  t::writeBytes(folder.file("c.png"), t::zeroPng(3, 2, 8, 6));
  t::ToolRun run;
  run.workingDir = folder.path();
  run.input = folder.path() + "\n";
  const t::ToolResult result = t::runTool(run);

  std::vector<std::string> lines = t::linesOf(result.err);
  std::sort(lines.begin(), lines.end());  // the folder's own order
  EXPECT_EQ(lines, (std::vector<std::string>{"a.png: libpng warning: tEXt: CRC error (3回)",
                                             "b.png: libpng warning: tEXt: CRC error (5回)"}));
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) EXPECT_TRUE(t::fileExists(folder.file("out/") + name));
}

// On a terminal the file's name is escaped in libpng's lines as in a cause line, so
// that a name cannot send the terminal commands; a pipe gets the exact bytes.
TEST(LibpngWordsOnATerminal, NameTheFileEscaped) {
  t::TempDir folder;
  const std::string name = "w\033]0;PWNED\007.png";
  t::writeBytes(folder.file(name), pictureWith(badCrcChunks("tEXt", 2), true));
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = folder.path();
  run.inputIsTerminal = false;
  run.pipedInput = folder.path() + "\n";
  run.errIsTerminal = true;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  const std::string escaped = "w\\033]0;PWNED\\a.png";
  EXPECT_EQ(session.screen(), escaped + ": libpng warning: tEXt: CRC error (2回)\r\n" + escaped +
                                  ": libpng error: IDAT: CRC error\r\n" + escaped +
                                  ": pngファイルが壊れています。\r\n");
}

}  // namespace
}  // namespace maskpair
