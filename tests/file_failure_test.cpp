// Files that cannot be converted: the built tool on real folders. Whatever goes
// wrong with one file, the tool names it on standard error, leaves nothing partial
// in out/, keeps an older good output, goes on with the next file and exits 0.

#include <gtest/gtest.h>

#include "tests/support/failure_run.h"

namespace maskpair {
namespace {

using namespace failure_tests;  // NOLINT(google-build-using-namespace): the suite's shared vocabulary

// ---------------------------------------------------------------------------
// One bad file among good ones: x.png fails, a.png and z.png are converted.

// Whether a case runs without an older good out/x.bmp, over one, or both.
enum class OlderOutput {
  WithoutAndOver,
  WithoutOnly,  // the case makes out/x.bmp something else
  OverOnly,     // the case is about the existing out/x.bmp
};

struct FailingFile {
  const char* label;
  void (*make)(const ToolRunFolder& folder);  // makes x.png and whatever the case needs
  std::string_view cause;
  Runner runner = Runner::Root;
  OlderOutput olderOutput = OlderOutput::WithoutAndOver;
  bool smallMemory = false;  // refused before anything big is taken, even without a limit
  // Run with -j 1, which saves a large bitmap while it decodes.
  bool oneJobAtATime = false;
};

// Far above what converting the small pictures takes, with or without the
// sanitizer, and far below any of the sizes the files below claim.
constexpr long kSmallPeakMemoryKb = 200 * 1024;

void writeX(const ToolRunFolder& f, const Bytes& bytes) {
  t::writeBytes(f.inChosen("x.png"), bytes);
}

std::vector<t::PngChunk> withIhdr(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
  auto chunks = goodChunks();
  chunks[t::chunkIndex(chunks, "IHDR")].data = t::ihdrData(width, height, depth, colorType);
  return chunks;
}

const FailingFile kFailingFiles[] = {
    // The input cannot be opened or read, or is no regular file.
    {"Unreadable",
     [](const ToolRunFolder& f) {
       writeX(f, goodPng());
       setMode(f.inChosen("x.png"), 0000);
     },
     cause::kCannotOpen, Runner::Nobody},
    {"UnreadableThroughLink",
     [](const ToolRunFolder& f) {
       makeFolder(f.inChosen("private"), 0700);
       t::writeBytes(f.inChosen("private/real.png"), goodPng());
       makeLink("private/real.png", f.inChosen("x.png"));
     },
     cause::kCannotOpen, Runner::Nobody},
    {"DanglingLink", [](const ToolRunFolder& f) { makeLink("missing.png", f.inChosen("x.png")); },
     cause::kCannotOpen},
    {"LinkLoop", [](const ToolRunFolder& f) { makeLink("x.png", f.inChosen("x.png")); }, cause::kCannotOpen},
    {"Fifo", [](const ToolRunFolder& f) { ASSERT_EQ(::mkfifo(f.inChosen("x.png").c_str(), 0644), 0); },
     cause::kNotRegularFile},
    {"DeviceLink", [](const ToolRunFolder& f) { makeLink("/dev/zero", f.inChosen("x.png")); },
     cause::kNotRegularFile},
    {"ReadingFails",
     // The tool's own memory seen as a file: the system reports an error at its first byte.
     [](const ToolRunFolder& f) { makeLink("/proc/self/mem", f.inChosen("x.png")); }, cause::kCannotRead},

    // Damaged after the signature test. The conformance suite's broken files hold the
    // wrong IHDR and IDAT CRCs, the bad bit depths and colour types and the file
    // without image data (pngsuite_test).
    {"PlteCrc",
     [](const ToolRunFolder& f) {
       t::PngPicture p;
       p.width = 2;
       p.colorType = 3;
       p.samples = {0, 1};
       p.palette = {{1, 2, 3}, {4, 5, 6}};
       auto chunks = t::splitPng(t::encodePng(p));
       chunks[t::chunkIndex(chunks, "PLTE")].badCrc = true;
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"IhdrZeroWidth", [](const ToolRunFolder& f) { writeX(f, t::joinPng(withIhdr(0, 2, 8, 6))); },
     cause::kDamaged},
    {"IhdrTooShort",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IHDR")].data.resize(12);
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"IhdrMissing",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IHDR")));
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"SignatureOnly", [](const ToolRunFolder& f) { writeX(f, cut(goodPng(), 8)); }, cause::kDamaged},
    {"CutInIhdr", [](const ToolRunFolder& f) { writeX(f, cut(goodPng(), 8 + 8 + 6)); }, cause::kDamaged},
    {"CutInIdat",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       const std::size_t idat = t::chunkIndex(chunks, "IDAT");
       writeX(f, cut(goodPng(), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size() / 2));
     },
     cause::kDamaged},
    {"CutBeforeIdatCrc",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       const std::size_t idat = t::chunkIndex(chunks, "IDAT");
       writeX(f, cut(goodPng(), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size()));
     },
     cause::kDamaged},
    {"ChunkLengthPastEnd",
     [](const ToolRunFolder& f) {
       // IDAT's length field says 1 GiB; the file ends long before.
       auto chunks = goodChunks();
       Bytes file = t::joinPng(chunks);
       const std::size_t at = chunkOffset(chunks, t::chunkIndex(chunks, "IDAT"));
       file[at] = 0x40;
       writeX(f, file);
     },
     cause::kDamaged},
    {"ZlibHeaderBroken",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data[0] ^= 0xFF;
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"DeflateBlockTypeInvalid",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data[2] = 0x07;  // final block of the reserved type 3
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"BadFilterType",
     [](const ToolRunFolder& f) {
       Bytes rows(2 * (1 + 3), 0x11);
       rows[0] = 0;
       rows[4] = 5;  // filter types stop at 4
       writeX(f, t::pngFromRawRows(3, 2, 8, 0, rows));
     },
     cause::kDamaged},
    {"ImageDataEmpty",
     [](const ToolRunFolder& f) {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IDAT")].data.clear();
       writeX(f, t::joinPng(chunks));
     },
     cause::kDamaged},
    {"ImageDataTooShort",
     [](const ToolRunFolder& f) {
       // One row of two, in a complete zlib stream.
       writeX(f, t::joinPng({{"IHDR", t::ihdrData(3, 2, 8, 0)},
                             {"IDAT", t::zlibCompress({0, 1, 2, 3})},
                             {"IEND", {}}}));
     },
     cause::kDamaged},

    // Too large for the tool, refused before anything big is allocated.
    {.label = "RasterOf4GiB",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(32768, 32768)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "RasterSizeWrapsAround",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(1000000, 1074)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "RasterOfTerabytes",
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(1000000, 1000000)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    {.label = "BitmapBeyondSigned32",
     // 30000 x 12000: the raster (1.44 GB) fits, the bitmap (2.16 GB) does not.
     .make = [](const ToolRunFolder& f) { writeX(f, hugeGreyHeader(30000, 12000)); },
     .cause = cause::kTooLarge,
     .runner = Runner::MemoryLimit,
     .smallMemory = true},
    // Memory that cannot be had.
    {"InterlacedBitmapOutOfMemory",
     // Interlaced 10000 x 10000: its passes go straight into a 600 MB bitmap.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(10000, 10000, 1, 0, 1)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},
    {"BitmapOutOfMemory",
     // 10000 x 10000 needs a 600 MB bitmap.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(10000, 10000, 1, 0)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},
    {"InterlacedBitmapOutOfMemoryJustOverTheLimit",
     // Interlaced 8000 x 6000: its 288 MB bitmap is just more than the limit leaves.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(8000, 6000, 1, 0, 1)); }, cause::kOutOfMemory,
     Runner::MemoryLimit},

    // The output cannot be written whole.
    {.label = "ExistingOutputReadOnly",
     .make =
         [](const ToolRunFolder& f) {
           writeX(f, goodPng());
           setMode(f.inChosen("out/x.bmp"), 0444);
         },
     .cause = cause::kCannotWrite,
     .runner = Runner::Nobody,
     .olderOutput = OlderOutput::OverOnly},
    {.label = "ExistingOutputIsFolder",
     .make =
         [](const ToolRunFolder& f) {
           writeX(f, goodPng());
           makeFolder(f.inChosen("out"));
           makeFolder(f.inChosen("out/x.bmp"));
           t::writeBytes(f.inChosen("out/x.bmp/keep"), olderBmp());
         },
     .cause = cause::kCannotWrite,
     .olderOutput = OlderOutput::WithoutOnly},
    {"FileSizeLimit", [](const ToolRunFolder& f) { writeX(f, largerPng()); }, cause::kCannotWrite,
     Runner::FileSizeLimit},
    {"FileSizeLimitPartWayThroughALargeOutput",
     // A 12 MiB bitmap, written in pieces of a few MiB: the limit stops it after the first.
     [](const ToolRunFolder& f) { writeX(f, t::zeroPng(1024, 2048, 8, 6)); }, cause::kCannotWrite,
     Runner::LargeFileSizeLimit},

    // Damaged where much of a large bitmap is already on its way to the file.
    {.label = "CutPartWayThroughAStreamedPicture",
     .make =
         [](const ToolRunFolder& f) {
           const auto chunks = streamedChunks();
           const std::size_t idat = t::chunkIndex(chunks, "IDAT");
           writeX(f,
                  cut(t::joinPng(chunks), chunkOffset(chunks, idat) + 8 + chunks[idat].data.size() * 3 / 4));
         },
     .cause = cause::kDamaged,
     .oneJobAtATime = true},
    {.label = "ChecksumWrongAtTheEndOfAStreamedPicture",
     // Every row decodes; the image data's checksum, read after them, is wrong.
     .make =
         [](const ToolRunFolder& f) {
           const auto chunks = streamedChunks();
           const std::size_t idat = t::chunkIndex(chunks, "IDAT");
           Bytes file = t::joinPng(chunks);
           file[chunkOffset(chunks, idat) + 8 + chunks[idat].data.size()] ^= 0xFF;
           writeX(f, file);
         },
     .cause = cause::kDamaged,
     .oneJobAtATime = true},
};

// One case, run without or over an older good out/x.bmp.
struct FailingFileRun {
  FailingFile file;
  bool overOlderOutput;
};

void PrintTo(const FailingFileRun& run, std::ostream* os) {
  *os << run.file.label << (run.overOlderOutput ? " over an older out/x.bmp" : "");
}

class OneFileFails : public ::testing::TestWithParam<FailingFileRun> {};

TEST_P(OneFileFails, ReportsItAndConvertsTheOthers) {
  const FailingFile& c = GetParam().file;
  const bool olderOutput = GetParam().overOlderOutput;
  const Runner runner = c.runner;
  MASKPAIR_REQUIRE(canRun(runner), "needs root to run the tool as nobody");

  ToolRunFolder f;
  t::writeBytes(f.inChosen("a.png"), goodPng());
  t::writeBytes(f.inChosen("z.png"), goodPng());
  if (olderOutput) {
    makeFolder(f.inChosen("out"));
    t::writeBytes(f.inChosen("out/x.bmp"), olderBmp());
  }
  ASSERT_NO_FATAL_FAILURE(c.make(f));
  if (IsSkipped()) return;
  if (runner == Runner::Nobody) {
    giveToNobody(f.chosen());
    if (olderOutput) giveToNobody(f.inChosen("out"));
    if (olderOutput) giveToNobody(f.inChosen("out/x.bmp"));
  }
  const Tree before = treeOf(f.root());

  const t::ToolResult result = f.run(runner, "C.UTF-8", c.oneJobAtATime);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{t::causeLine("x.png", c.cause)})
      << result.err;
  if (c.smallMemory) {
    EXPECT_LT(result.peakMemoryKb, kSmallPeakMemoryKb);
  }
  // Exactly the two good files were added; nothing else changed, no partial file.
  Tree expected = before;
  expected["chosen/out"] = "<folder>";
  expected["chosen/out/a.bmp"] = asString(goodBmp());
  expected["chosen/out/z.bmp"] = asString(goodBmp());
  EXPECT_EQ(treeOf(f.root()), expected);
}

std::string caseName(const ::testing::TestParamInfo<FailingFileRun>& info) {
  return std::string(info.param.file.label) + (info.param.overOlderOutput ? "_OverOlderOutput" : "");
}

// Each case without and over an older good out/x.bmp, where both make sense.
std::vector<FailingFileRun> failingFileVariants() {
  std::vector<FailingFileRun> variants;
  for (const FailingFile& c : kFailingFiles) {
    if (c.olderOutput != OlderOutput::OverOnly) variants.push_back({c, false});
    if (c.olderOutput != OlderOutput::WithoutOnly) variants.push_back({c, true});
  }
  return variants;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneFileFails, ::testing::ValuesIn(failingFileVariants()), caseName);

// The cause goes through the same text layer as every other message: stored bytes
// under Shift-JIS, UTF-8 where the locale cannot show Japanese.
TEST(CauseLine, ComesInTheCodesetOfTheLocale) {
  const struct {
    const char* locale;
    std::string line;
  } cases[] = {{"ja_JP.SJIS", "x.png: " + std::string(cause::kDamaged)},
               {"C", t::causeLine("x.png", cause::kDamaged) + "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (std::string(c.locale) != "C") MASKPAIR_REQUIRE_LOCALE(c.locale);
    ToolRunFolder f;
    auto chunks = goodChunks();
    chunks[t::chunkIndex(chunks, "IDAT")].badCrc = true;
    t::writeBytes(f.inChosen("x.png"), t::joinPng(chunks));
    const t::ToolResult result = f.run(Runner::Root, c.locale);
    expectEndedNormally(result);
    EXPECT_NE(result.err.find("\n" + c.line), std::string::npos) << result.err;  // after libpng's line
  }
}

// ---------------------------------------------------------------------------
// Damage after the image data is never looked at: the file converts as if whole.

struct LateDamage {
  const char* label;
  Bytes (*make)();
};

const LateDamage kLateDamage[] = {
    {"AncillaryCrcAfterImage",
     [] {
       auto chunks = goodChunks();
       t::PngChunk text{.type = "tEXt", .data = {'k', 0, 'v'}, .badCrc = true};
       chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IEND")), text);
       return t::joinPng(chunks);
     }},
    {"IendCrc",
     [] {
       auto chunks = goodChunks();
       chunks[t::chunkIndex(chunks, "IEND")].badCrc = true;
       return t::joinPng(chunks);
     }},
    {"IendMissing",
     [] {
       auto chunks = goodChunks();
       chunks.pop_back();
       return t::joinPng(chunks);
     }},
    {"IendCut", [] { return cut(goodPng(), goodPng().size() - 5); }},
    {"GarbageAfterIend",
     [] {
       Bytes file = goodPng();
       file.insert(file.end(), {0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 0xff, 'x'});
       return file;
     }},
    {"ExtraImageDataAfterImage",
     [] {
       auto chunks = goodChunks();
       chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(t::chunkIndex(chunks, "IEND")),
                     t::PngChunk{.type = "IDAT", .data = {1, 2, 3, 4}, .badCrc = true});
       return t::joinPng(chunks);
     }},
};

class DamageAfterImage : public ::testing::TestWithParam<LateDamage> {};

TEST_P(DamageAfterImage, StillConverts) {
  ToolRunFolder f;
  t::writeBytes(f.inChosen("x.png"), GetParam().make());
  const t::ToolResult result = f.run(Runner::Root);
  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  EXPECT_EQ(toolErrorLines(result.err), std::vector<std::string>{}) << result.err;
  EXPECT_EQ(t::readBytes(f.inChosen("out/x.bmp")), goodBmp());
  EXPECT_EQ(t::listFolder(f.inChosen("out")), std::vector<std::string>{"x.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageAfterImage, ::testing::ValuesIn(kLateDamage), t::NamedAfterCase());

// ---------------------------------------------------------------------------
// In-process cases that a folder cannot set up: a 256-byte name cannot exist on
// disk, and a file that vanishes between listing and conversion needs exact timing.

using testing::RecordingConsole;

class ConverterRefuses : public t::InTempDir {};

TEST_F(ConverterRefuses, NameOf256BytesIsRefusedNotCut) {
  const std::string name = std::string(252, 'n') + ".png";
  // The same name cut to 255 bytes is a real file here, which a cut would convert.
  t::writeBytes(name.substr(0, 255), goodPng());
  RecordingConsole console;
  EXPECT_EQ(t::convertAndReport(name.c_str(), console), ConvertOutcome::NameTooLong);
  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(console.err(), name + ": " + std::string(cause::kNameTooLong));
  EXPECT_FALSE(t::fileExists("out"));
  EXPECT_EQ(t::currentFolder(), dir());
}

TEST_F(ConverterRefuses, FileThatVanishedAfterListing) {
  t::writeBytes("gone.png", goodPng());
  t::writeBytes("kept.png", goodPng());
  const std::vector<DirectoryEntry> entries = listPngEntries().entries;
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(::unlink("gone.png"), 0);
  RecordingConsole console;
  for (const DirectoryEntry& entry : entries) t::convertAndReport(entry.name.c_str(), console);
  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(console.err(), "gone.png: " + std::string(cause::kCannotOpen));
  EXPECT_EQ(t::listFolder("out"), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(t::currentFolder(), dir());
}

// ---------------------------------------------------------------------------
// The regression files: what the tool does with each one, written out one
// by one so that a change in how any of them is treated shows up. A file added to
// tests/data/regressions needs its line here.

constexpr std::string_view kConverts{};  // no cause: the file converts

struct RegressionFile {
  const char* name;
  std::string_view cause;  // on standard error, or kConverts
};

const RegressionFile kRegressionFiles[] = {
    {"adam7-cut-zlib.png", cause::kDamaged},
    {"iend-missing-bad-text-after-image.png", kConverts},
    {"splt-claims-1.7GiB.png", cause::kDamaged},
};

bool isPngName(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

TEST(Regressions, EachFileIsTreatedAsTheTableSays) {
  const std::string source = t::testDataDir() + "/regressions";
  std::vector<std::string> pngNames;
  for (const std::string& name : t::listFolder(source)) {
    if (isPngName(name)) pngNames.push_back(name);
  }
  std::vector<std::string> tableNames;
  for (const RegressionFile& file : kRegressionFiles) tableNames.emplace_back(file.name);
  ASSERT_EQ(tableNames, pngNames) << "every file of " << source << " has one line in the table, in order";

  // All in one batch, beside the folder's README, which is no PNG name and stays untouched.
  ToolRunFolder f;
  for (const std::string& name : t::listFolder(source)) {
    t::writeBytes(f.inChosen(name), t::readBytes(source + "/" + name));
  }
  const Tree before = treeOf(f.root());
  const t::ToolResult result = f.run(Runner::Root);

  expectEndedNormally(result);
  EXPECT_EQ(result.out, t::expectedRunOutputUtf8(f.chosen()));
  std::vector<std::string> expectedLines;
  Tree expected = before;
  for (const RegressionFile& file : kRegressionFiles) {
    const std::string name = file.name;
    if (file.cause != kConverts) {
      expectedLines.push_back(t::causeLine(name, file.cause));
      continue;
    }
    SCOPED_TRACE(name);
    const t::ReferencePicture picture = t::referencePngFile(source + "/" + name);
    expected["chosen/out"] = "<folder>";
    expected["chosen/out/" + name.substr(0, name.size() - 3) + "bmp"] =
        asString(t::expectedMaskPairBmp(picture.width, picture.height, picture.pixels));
  }
  std::vector<std::string> lines = toolErrorLines(result.err);
  std::sort(lines.begin(), lines.end());
  std::sort(expectedLines.begin(), expectedLines.end());
  EXPECT_EQ(lines, expectedLines) << result.err;
  // Exactly the bitmaps of the files that convert, and nothing else anywhere: no
  // temporary file, no partial bitmap.
  EXPECT_EQ(treeOf(f.root()), expected);
  // Each file is a few bytes that claim far more: none of it may be taken on trust.
  EXPECT_LT(result.peakMemoryKb, kSmallPeakMemoryKb);
}

}  // namespace
}  // namespace maskpair
