// The bitmap and its BMP form: sizes, header bytes, row order and padding.

#include <gtest/gtest.h>

#include <filesystem>

#include "bitmap/dib_image.h"
#include "convert/bitmap_output.h"
#include "platform/output_folder.h"
#include "platform/output_namer.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::Bytes;
using testing::readBytes;

// Each test runs in a temporary folder made current, so relative names such as "saved/x.bmp" stay
// apart from other tests.
class BitmapFile : public testing::InTempDir {};

// Saves `image` as `name` in the folder "saved" of the current folder and waits until
// the file has its name.
FileWriteOutcome save(DibImage& image, const char* name) {
  // The folder need not exist beforehand: most tests here start without it, while the replacing
  // test makes it first, and both work.
  const OutputFolder saved("saved");
  OutputNamer namer;
  BitmapOutput output;
  // The outcome comes from the namer's finish, not from the writing alone, so a caller may read
  // the file back as soon as this returns Written.
  return namer.finish(namer.name(output.finish(image, name, saved)));
}

// A row takes three bytes a pixel, rounded up to a multiple of four: width 6 gives 18, so a stride
// of 20. The file adds 54 header bytes to the rows: 54 + 20 * 2 = 94.
struct SizeCase {
  std::int32_t width;
  std::int32_t height;
  std::size_t stride;
  std::size_t fileBytes;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside SizeCase; without
// it a failing case is printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ": stride " << c.stride << ", file of " << c.fileBytes << " bytes";
}

class BitmapSizes : public BitmapFile, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BitmapSizes, StrideAndFileSize) {
  const SizeCase& c = GetParam();
  DibImage image;
  ASSERT_EQ(image.create(c.width, c.height, 24), 1);
  EXPECT_EQ(static_cast<std::size_t>(image.imageSize), c.stride * c.height);
  ASSERT_EQ(save(image, "x.bmp"), FileWriteOutcome::Written);
  const Bytes file = readBytes("saved/x.bmp");
  ASSERT_EQ(file.size(), c.fileBytes);
  // The size field is little-endian, lowest byte first; the shifts bind tighter than the ors.
  EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24, static_cast<int>(c.fileBytes));
  for (std::size_t at = 54; at < file.size(); ++at) ASSERT_EQ(file[at], 0) << at;  // zero-filled
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, BitmapSizes,
                         ::testing::Values(SizeCase{2, 1, 8, 62}, SizeCase{4, 3, 12, 90},
                                           SizeCase{6, 2, 20, 94}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) {
                           // Test names allow no spaces or signs, hence a plain "6x2".
                           return std::to_string(param.param.width) + "x" +
                                  std::to_string(param.param.height);
                         });

TEST_F(BitmapFile, HeaderBytes) {
  DibImage image;
  ASSERT_EQ(image.create(6, 2, 24), 1);
  ASSERT_EQ(save(image, "h.bmp"), FileWriteOutcome::Written);
  const Bytes file = readBytes("saved/h.bmp");
  // After the file header come the info header's length 40, width 6, height 2, one plane and 24
  // bits. The image size field at offset 34 stays 0 although the rows take 40 bytes, which BMP
  // allows for uncompressed pixels.
  const Bytes expectedHeader = {'B', 'M', 94, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                40,  0,   0,  0, 6, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
                                0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
  // Stops here on a short file, since the range below would run past its end.
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), expectedHeader);
}

TEST_F(BitmapFile, BottomRowComesFirst) {
  // 1 x 2: top pixel red, bottom pixel blue.
  DibImage image;
  ASSERT_EQ(image.create(1, 2, 24), 1);
  const std::size_t stride = 4;
  // Rows lie bottom-up in memory too, so the top one is the second; each has three colour bytes,
  // blue first, and one of padding.
  std::uint8_t* top = image.pixels + stride * 1;
  std::uint8_t* bottom = image.pixels;
  top[2] = 0xFF;     // red
  bottom[0] = 0xFF;  // blue
  ASSERT_EQ(save(image, "rb.bmp"), FileWriteOutcome::Written);
  const Bytes file = readBytes("saved/rb.bmp");
  ASSERT_EQ(file.size(), 62u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));
}

TEST_F(BitmapFile, SaveReplacesAnExistingFileAndRepeats) {
  ASSERT_TRUE(std::filesystem::create_directory("saved"));
  // Longer than the new 62 bytes, so that a leftover tail would show in the size.
  testing::writeText("saved/r.bmp", std::string(500, 'x'));
  DibImage image;
  ASSERT_EQ(image.create(2, 1, 24), 1);
  image.pixels[0] = 7;
  ASSERT_EQ(save(image, "r.bmp"), FileWriteOutcome::Written);
  const Bytes first = readBytes("saved/r.bmp");
  EXPECT_EQ(first.size(), 62u);
  // A second save from the same image must give the same bytes, so saving may not alter the
  // pixels.
  ASSERT_EQ(save(image, "r2.bmp"), FileWriteOutcome::Written);
  EXPECT_EQ(readBytes("saved/r2.bmp"), first);
  EXPECT_EQ(testing::listFolder("saved"),
            (std::vector<std::string>{"r.bmp", "r2.bmp"}));  // no temporary left
}

TEST_F(BitmapFile, SaveIntoAMissingFolderWritesNothing) {
  DibImage image;
  ASSERT_EQ(image.create(2, 1, 24), 1);
  // Only "saved" itself is made, not a folder below it; which failure is reported is left open.
  EXPECT_NE(save(image, "missing/x.bmp"), FileWriteOutcome::Written);
  EXPECT_EQ(testing::listFolder("."), std::vector<std::string>{"saved"});
  EXPECT_TRUE(testing::listFolder("saved").empty());
}

TEST(Bitmap, CreateAgainReplacesTheBitmap) {
  DibImage image;
  ASSERT_EQ(image.create(3, 3, 24), 1);
  // A mark that would show through if the second bitmap took over the old pixels uncleared.
  image.pixels[0] = 9;
  ASSERT_EQ(image.create(5, 1, 24), 1);
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.height, 1);
  // 5 pixels take 15 bytes, padded to 16.
  EXPECT_EQ(image.imageSize, 16);
  EXPECT_EQ(image.pixels[0], 0);
}

TEST(Bitmap, RefusesWhatCannotBeMade) {
  struct Case {
    const char* name;
    std::int32_t width, height, bitCount;
  };
  // The bounds are those of signed 32-bit numbers: 30000 * 3 * 30000 is 2,700,000,000 bytes, which
  // unsigned would still hold, and 89478486 * 24 is 2,147,483,664 bits, just past 2,147,483,647.
  for (const Case& c : {Case{"bit count 3", 4, 4, 3}, Case{"palette of 8 bits", 4, 4, 8},
                        Case{"palette of 1 bit", 4, 4, 1}, Case{"negative height", 4, -4, 24},
                        Case{"negative width", -1, 1, 24}, Case{"row bits past 32 bits", 0x7FFFFFF0, 1, 24},
                        // Rows of 2^31 + 17 bits, yet no pixel memory at all: the width
                        // alone is what a reader multiplying it out would overflow on.
                        Case{"row bits past 32 bits without any row", 89478486, 0, 24},
                        Case{"pixel memory past 32 bits", 30000, 30000, 24}}) {
    SCOPED_TRACE(c.name);
    DibImage image;
    EXPECT_EQ(image.create(c.width, c.height, c.bitCount), 0);
    EXPECT_EQ(image.infoBlock, nullptr);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

}  // namespace
}  // namespace maskpair
