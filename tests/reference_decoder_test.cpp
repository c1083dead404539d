// The tests' own PNG decoder (tests/support/reference_png) against a decoder of
// another hand, libspng, over the whole conformance suite: the two refuse the same
// files, and give the same pixels for every other one, allowing for the tool's rule
// for a picture without any transparency (alpha 0, where libspng gives 255).

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/reference_png.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

struct SpngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // R, G, B, A, top row first, tRNS applied
};

// libspng's reading of `file`, 8 bits a sample, its transparency applied and no gamma;
// false when it refuses the file.
bool decodeWithSpng(const t::Bytes& file, SpngPicture& picture, std::string& why) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), &spng_ctx_free);
  if (!context) return false;
  int error = spng_set_png_buffer(context.get(), file.data(), file.size());
  spng_ihdr header{};
  if (error == 0) error = spng_get_ihdr(context.get(), &header);
  std::size_t size = 0;
  if (error == 0) error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
  if (error == 0) {
    picture.rgba.resize(size);
    error = spng_decode_image(context.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  // The chunks after the image data, whose reading checks the last IDAT's CRC too,
  // which decoding the image alone leaves unread.
  if (error == 0) error = spng_decode_chunks(context.get());
  if (error != 0) {
    why = spng_strerror(error);
    return false;
  }
  picture.width = header.width;
  picture.height = header.height;
  return true;
}

TEST(ReferenceDecoder, AgreesWithLibspngOnEveryFileOfTheSuite) {
  const std::string suite = t::testDataDir() + "/pngsuite";
  const std::vector<std::string> names = t::listFolder(suite);
  ASSERT_GE(names.size(), 170u);
  int compared = 0;
  for (const std::string& name : names) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    SCOPED_TRACE(name);
    const t::Bytes file = t::readBytes(suite + "/" + name);
    t::ReferencePicture ours;
    std::string oursWhy;
    const bool oursDecoded = t::decodeReferencePng(file, ours, oursWhy);
    SpngPicture theirs;
    std::string theirsWhy;
    const bool theirsDecoded = decodeWithSpng(file, theirs, theirsWhy);
    ASSERT_EQ(oursDecoded, theirsDecoded) << "ours: " << (oursDecoded ? "decoded" : oursWhy)
                                          << "; libspng: " << (theirsDecoded ? "decoded" : theirsWhy);
    if (!oursDecoded) continue;
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    ASSERT_EQ(theirs.rgba.size(), ours.pixels.size() * 4);
    const bool anyAlpha = (ours.colorType & 4) != 0 || ours.transparency;
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
      const t::Bgra& p = ours.pixels[i];
      const std::uint8_t* q = &theirs.rgba[i * 4];
      const std::uint8_t alpha = anyAlpha ? q[3] : 0;
      if (p[0] != q[2] || p[1] != q[1] || p[2] != q[0] || p[3] != alpha) {
        if (differing++ == 0) first = i;
      }
    }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first;
    ++compared;
  }
  EXPECT_GE(compared, 150);
}

}  // namespace
}  // namespace maskpair
