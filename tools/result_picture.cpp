// Renders what the tool makes for the README: a source PNG on a checkerboard
// (so that its transparency shows) beside the mask-pair BMP the tool wrote for it,
// both enlarged. Usage: maskpair_result_picture SOURCE.png RESULT.bmp OUTPUT.png

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png_builder.h"

namespace maskpair::tools {
namespace {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // top row first
};

bool readSource(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the begin call, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGBA;
  // Without it libpng takes 16-bit samples for linear light and brightens them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, the layout draw() indexes; no background is
  // needed because RGBA keeps the alpha.
  const bool read = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

// Reads four bytes, lowest first: 54, 0, 0, 0 gives 54. The top byte is cast before its shift
// because 128 or more would not fit a signed int. The caller must ensure that at + 3 is inside b.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Only what the tool writes: 24 bits, uncompressed, bottom-up.
bool readBmp(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes cover the file header and the basic info header, so the fixed offsets read below are
  // in range. A file that cannot be opened yields an empty vector and fails here too.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (b[28] | b[29] << 8) != 24) return false;
  const std::uint32_t offset = le32(b, 10);
  picture.width = le32(b, 18);
  picture.height = le32(b, 22);
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const std::size_t stride = (picture.width * 3 + 3) / 4 * 4;
  if (b.size() < offset + stride * picture.height) return false;
  picture.rgba.resize(std::size_t{picture.width} * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    // Flips the order: y = 0 takes the last stored row, so rgba ends up top row first.
    const std::uint8_t* row = &b[offset + stride * (picture.height - 1 - y)];
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      std::uint8_t* px = &picture.rgba[(std::size_t{y} * picture.width + x) * 4];
      // The file stores blue, green, red; the opaque alpha keeps the checkerboard from showing
      // through in draw().
      px[0] = row[x * 3 + 2];
      px[1] = row[x * 3 + 1];
      px[2] = row[x * 3];
      px[3] = 255;
    }
  }
  return true;
}

// Canvas pixels per picture pixel in each direction; the margin and gap below are already in
// canvas pixels and are not scaled.
constexpr std::uint32_t kScale = 4;
constexpr std::uint32_t kMargin = 16;
constexpr std::uint32_t kGap = 48;

class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), rgb_(width * height * 3) {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) set(x, y, 255, 255, 255);
  }
  void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Clips instead of failing. A coordinate that went below zero has wrapped to a huge unsigned
    // value, so it is dropped as well.
    if (x >= width_ || y >= height_) return;
    std::uint8_t* px = &rgb_[(std::size_t{y} * width_ + x) * 3];
    px[0] = r;
    px[1] = g;
    px[2] = b;
  }
  // The picture enlarged at (left, top); transparent parts over a checkerboard.
  void draw(const Picture& picture, std::uint32_t left, std::uint32_t top) {
    for (std::uint32_t y = 0; y < picture.height * kScale; ++y) {
      for (std::uint32_t x = 0; x < picture.width * kScale; ++x) {
        // Dividing by kScale repeats each source pixel as a 4 by 4 block, with no smoothing.
        const std::uint8_t* px = &picture.rgba[(std::size_t{y / kScale} * picture.width + x / kScale) * 4];
        // Squares are 8 canvas pixels wide, or 2 source pixels, and start at the picture's own
        // corner, not the canvas's.
        const int checker = ((x / 8 + y / 8) % 2 == 0) ? 204 : 153;
        const int a = px[3];
        // Blends by alpha, with 127 added to round to nearest. For c = 200, a = 128 on checker
        // 204: (25600 + 25908 + 127) / 255 = 202. Alpha 255 returns c and alpha 0 the checker
        // value.
        auto over = [&](int c) {
          return static_cast<std::uint8_t>((c * a + checker * (255 - a) + 127) / 255);
        };
        set(left + x, top + y, over(px[0]), over(px[1]), over(px[2]));
      }
    }
  }
  // A grey arrow pointing right, centred on (x, y).
  void arrow(std::uint32_t x, std::uint32_t y) {
    // The shaft: 3 pixels thick, from x - 12 to x + 11.
    for (std::uint32_t i = 0; i < 24; ++i) {
      for (std::uint32_t t = 0; t < 3; ++t) set(x - 12 + i, y - 1 + t, 90, 90, 90);
    }
    // The head covers the shaft's last 10 columns, narrowing from 21 pixels high at x + 2 to 3 at
    // x + 11.
    for (std::uint32_t i = 0; i < 10; ++i) {
      for (std::uint32_t t = 0; t <= 2 * (10 - i); ++t) set(x + 2 + i, y - (10 - i) + t, 90, 90, 90);
    }
  }
  testing::PngPicture image() const {
    testing::PngPicture out;
    out.width = width_;
    out.height = height_;
    // Colour type 2 is RGB without alpha, matching the three bytes per pixel in rgb_; draw() has
    // already blended any transparency.
    out.colorType = 2;
    out.bitDepth = 8;
    out.samples.assign(rgb_.begin(), rgb_.end());
    return out;
  }

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace
}  // namespace maskpair::tools

int main(int argc, char** argv) {
  using namespace maskpair::tools;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE.png RESULT.bmp OUTPUT.png\n", argv[0]);
    return 2;
  }
  Picture source, result;
  if (!readSource(argv[1], source) || !readBmp(argv[2], result)) {
    std::fprintf(stderr, "%s: cannot read %s or %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  // The taller picture sets the height. A 32x32 source beside a 64x32 result gives 32 * 4 + 32 =
  // 160 high and 96 * 4 + 32 + 48 = 464 wide.
  const std::uint32_t height = std::max(source.height, result.height) * kScale + 2 * kMargin;
  const std::uint32_t width = (source.width + result.width) * kScale + 2 * kMargin + kGap;
  Canvas canvas(width, height);
  canvas.draw(source, kMargin, kMargin);
  // Centred in the gap: with a 32 pixel wide source the gap runs from 144 to 192 and the arrow
  // sits at 168.
  canvas.arrow(kMargin + source.width * kScale + kGap / 2, height / 2);
  canvas.draw(result, kMargin + source.width * kScale + kGap, kMargin);
  // Exceptions from encoding or writing become a message and exit status 1, as for unreadable
  // input; status 2 is kept for wrong usage.
  try {
    maskpair::testing::writeBytes(argv[3], maskpair::testing::encodePng(canvas.image()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[3], error.what());
    return 1;
  }
  return 0;
}
