// The sample pictures of samples/: what the drawing program makes, the kinds of
// PNG they stand for, and that the tool converts each of them.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

using testing::Bytes;
using testing::listFolder;
using testing::readBytes;
using testing::TempDir;
using testing::ToolResult;
using testing::ToolRun;

std::string samplesDir() {
  return testing::repositoryRoot() + "/samples";
}

// Cuts toolPath() at its last slash, so the drawing program is looked for beside the tool:
// "/b/tool" gives "/b". A path without a slash comes back whole.
std::string buildDir() {
  const std::string tool = testing::toolPath();
  return tool.substr(0, tool.rfind('/'));
}

// A PNG file as stored: header values, palette, tRNS and the unfiltered rows,
// with no transformation at all.
struct StoredPng {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  std::vector<std::array<png_byte, 3>> palette;
  std::vector<png_byte> paletteAlpha;
  bool hasTrns = false;
  Bytes rows;
};

// libpng reports errors by longjmp: this frame holds no object with a destructor.
bool readStored(png_structp png, png_infop info, std::FILE* file, StoredPng& out) noexcept {
  // An error in a libpng call below jumps back here, and setjmp then returns non-zero, so the
  // caller sees false. Fields of `out` filled before the error keep their values.
  if (setjmp(png_jmpbuf(png))) return false;  // NOLINT(cert-err52-cpp): libpng's error path
  png_init_io(png, file);
  // Reads the whole picture in one call, and the getters below depend on it. The rows belong to
  // `info` and last until png_destroy_read_struct, which is why they are copied out.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) != 0) {
    for (int i = 0; i < entries; ++i)
      out.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  }
  png_bytep alpha = nullptr;
  int alphaEntries = 0;
  png_color_16p colour = nullptr;
  // For a palette picture libpng hands back a list of alphas, which may be shorter than the
  // palette. For grey or RGB pictures tRNS is a single colour and `alpha` stays null, so hasTrns
  // alone records it.
  out.hasTrns = png_get_tRNS(png, info, &alpha, &alphaEntries, &colour) != 0;
  if (out.hasTrns && alpha != nullptr) out.paletteAlpha.assign(alpha, alpha + alphaEntries);
  // Pixels stay packed as stored: at 4 bits each, a row 5 pixels wide takes 3 bytes. Row y starts
  // at rowBytes * y, with nothing between rows.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  out.rows.resize(rowBytes * out.height);
  for (png_uint_32 y = 0; y < out.height; ++y)
    std::copy(rows[y], rows[y] + rowBytes, &out.rows[rowBytes * y]);
  return true;
}

// A file that cannot be opened or decoded is recorded as a test failure without stopping the test.
// The caller goes on with what was filled in, which is width 0 and no rows if the file never
// opened.
StoredPng readStoredPng(const std::string& path) {
  StoredPng stored;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return stored;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // After a libpng error readStored still returns normally, so the structs and the file below are
  // released on both paths.
  EXPECT_TRUE(readStored(png, info, file, stored)) << path;
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return stored;
}

std::vector<std::string> pngNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : listFolder(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  return names;
}

// Compares decoded contents instead of file bytes, so the same picture compressed differently
// still passes.
TEST(Samples, CommittedPicturesAreWhatTheDrawingProgramMakes) {
  TempDir drawn;
  ToolRun run;
  const ToolResult result = testing::runProgram({buildDir() + "/maskpair_draw_samples", drawn.path()}, run);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> names = pngNamesIn(samplesDir());
  // Must stop the test on a mismatch: the loop opens each name in both folders, so a picture
  // missing from one would only add misleading failures.
  ASSERT_EQ(pngNamesIn(drawn.path()), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const StoredPng committed = readStoredPng(samplesDir() + "/" + name);
    const StoredPng fresh = readStoredPng(drawn.file(name));
    EXPECT_EQ(committed.width, fresh.width);
    EXPECT_EQ(committed.height, fresh.height);
    EXPECT_EQ(committed.colorType, fresh.colorType);
    EXPECT_EQ(committed.bitDepth, fresh.bitDepth);
    EXPECT_EQ(committed.palette, fresh.palette);
    EXPECT_EQ(committed.paletteAlpha, fresh.paletteAlpha);
    EXPECT_TRUE(committed.rows == fresh.rows);
  }
}

struct SampleKind {
  const char* name;
  int colorType;
  int bitDepth;
  bool hasTrns = false;
  bool softAndClearAlpha = false;  // holds both partly and fully transparent pixels
};

class SampleKinds : public ::testing::TestWithParam<SampleKind> {};

TEST_P(SampleKinds, StandsForItsKindOfPng) {
  const SampleKind& kind = GetParam();
  const StoredPng stored = readStoredPng(samplesDir() + "/" + kind.name);
  EXPECT_EQ(stored.colorType, kind.colorType);
  EXPECT_EQ(stored.bitDepth, kind.bitDepth);
  EXPECT_EQ(stored.hasTrns, kind.hasTrns);
  if (!kind.softAndClearAlpha) return;
  // The alpha sample's most significant byte is the last (or last but one) of a pixel.
  const int channels = kind.colorType == 6 ? 4 : 2;
  // Needs a depth of 8 or 16. A smaller depth would give 0 here, and the loop below would never
  // advance.
  const std::size_t sampleBytes = static_cast<std::size_t>(kind.bitDepth / 8);
  const std::size_t pixelBytes = channels * sampleBytes;
  bool clear = false, soft = false;
  // PNG stores 16-bit samples high byte first, so the start is the first byte of the alpha sample.
  // With 16-bit RGBA a pixel has 8 bytes and the loop reads bytes 6, 14, 22; with 8-bit grey and
  // alpha it reads 1, 3, 5.
  for (std::size_t at = pixelBytes - sampleBytes; at < stored.rows.size(); at += pixelBytes) {
    clear = clear || stored.rows[at] == 0;
    soft = soft || (stored.rows[at] > 0 && stored.rows[at] < 255);
  }
  EXPECT_TRUE(clear);
  EXPECT_TRUE(soft);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SampleKinds,
    ::testing::Values(
        SampleKind{.name = "soft_disc.png", .colorType = 6, .bitDepth = 8, .softAndClearAlpha = true},
        SampleKind{.name = "glow_ring.png", .colorType = 6, .bitDepth = 8, .softAndClearAlpha = true},
        SampleKind{.name = "deep_rgba16.png", .colorType = 6, .bitDepth = 16, .softAndClearAlpha = true},
        SampleKind{.name = "grey_alpha_shadow.png", .colorType = 4, .bitDepth = 8, .softAndClearAlpha = true},
        SampleKind{.name = "lantern_palette.png", .colorType = 3, .bitDepth = 4, .hasTrns = true},
        SampleKind{.name = "grey_ramp.png", .colorType = 0, .bitDepth = 8}),
    [](const ::testing::TestParamInfo<SampleKind>& sample) {
      // "soft_disc.png" becomes SoftDisc.
      std::string name;
      // GoogleTest names may not hold dots, so the extension is dropped; each underscore is
      // dropped too and capitalises the next letter.
      bool wordStart = true;
      for (const char* at = sample.param.name; *at != '\0' && *at != '.'; ++at) {
        if (*at == '_') {
          wordStart = true;
        } else {
          // toupper is undefined for negative values other than EOF, which a plain char may hold,
          // hence the cast to unsigned char first.
          name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*at))) : *at;
          wordStart = false;
        }
      }
      return name;
    });

TEST(Samples, ToolConvertsEverySample) {
  TempDir work;
  for (const std::string& name : pngNamesIn(samplesDir())) {
    testing::writeBytes(work.file(name), readBytes(samplesDir() + "/" + name));
  }
  ToolRun run;
  // The folder goes in as a typed line, and the tool is expected to put its bitmaps in "out" below
  // it.
  run.input = work.path() + "\n";
  const ToolResult result = testing::runTool(run);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testing::expectedRunOutputUtf8(work.path()));
  EXPECT_EQ(result.err, "");
  for (const std::string& name : pngNamesIn(samplesDir())) {
    SCOPED_TRACE(name);
    const StoredPng source = readStoredPng(work.file(name));
    const Bytes bmp = readBytes(work.file("out/" + name.substr(0, name.size() - 3) + "bmp"));
    // A bitmap row is twice the picture's width at 3 bytes a pixel, rounded up to a multiple of 4.
    // Width 5 gives 30 bytes, so (30 + 3) / 4 * 4 = 32.
    const std::size_t stride = (source.width * 2 * 3 + 3) / 4 * 4;
    // The 54 bytes are the BMP file header (14) and info header (40). Stopping here on a wrong
    // size also keeps the header reads below within the buffer.
    ASSERT_EQ(bmp.size(), 54 + stride * source.height);
    // Bytes 18 and 19 are the low half of the little-endian width field. A source 300 wide must
    // give 600, stored as 0x58 0x02.
    EXPECT_EQ(bmp[18] | bmp[19] << 8, static_cast<int>(source.width * 2));
  }
}

}  // namespace
}  // namespace maskpair
