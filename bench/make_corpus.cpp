// Writes the benchmark's pictures: the same files on every run (fixed seeds), so
// that runs on different days compare.
//
//   maskpair_bench_corpus DIR
//
// DIR/photo/   one 4240 x 2832 RGBA picture (12 megapixels) that compresses like a
//              photo: smooth gradients with sensor-like noise, and an alpha channel
//              with opaque, fully transparent and soft areas.
// DIR/interlaced/ the photo again, stored with Adam7 interlacing.
// DIR/sprites/ 1000 RGBA sprites of 32 to 256 pixels a side.
// DIR/mixed/   palette (with and without tRNS), greyscale (1, 8, 16 bits, with
//              alpha), a truecolour and an interlaced picture.

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Roughly normal noise: the sum of four uniform values, centred.
  double noise() { return unit() + unit() + unit() + unit() - 2.0; }

 private:
  std::uint64_t state_;
};

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<std::uint8_t> samples;  // rows of packed samples, as libpng writes them
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  bool greyTransparent = false;
  png_color_16 greyKey{};
};

std::size_t rowBytes(const Picture& p) {
  int channels = 1;
  if (p.colorType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (p.colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  if (p.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  return (static_cast<std::size_t>(p.width) * static_cast<std::size_t>(channels * p.bitDepth) + 7) / 8;
}

// libpng leaves by longjmp on an error, so the part that calls it holds only
// trivial locals.
bool writeRows(png_structp png, png_infop info, FILE* file, const Picture& p, png_bytepp rows) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType, p.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
  }
  if (p.greyTransparent) png_set_tRNS(png, info, nullptr, 0, &p.greyKey);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool writePng(const std::string& path, const Picture& p) {
  std::vector<png_bytep> rows(p.height);
  const std::size_t stride = rowBytes(p);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    rows[y] = const_cast<png_bytep>(p.samples.data() + stride * y);
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = info != nullptr && writeRows(png, info, file, p, rows.data());
  png_destroy_write_struct(&png, &info);
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

std::uint8_t clampByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A smooth field in [0, 1] made of a few broad waves, different for each seed.
class SmoothField {
 public:
  SmoothField(Random& random, double scale) {
    for (Wave& w : waves_) {
      w.fx = (random.unit() * 2 - 1) * scale;
      w.fy = (random.unit() * 2 - 1) * scale;
      w.phase = random.unit() * 6.283;
    }
  }
  double at(double x, double y) const {
    double sum = 0;
    for (const Wave& w : waves_) sum += std::sin(w.fx * x + w.fy * y + w.phase);
    return 0.5 + sum / (2.0 * kWaves);
  }

 private:
  static constexpr int kWaves = 4;
  struct Wave {
    double fx, fy, phase;
  };
  Wave waves_[kWaves];
};

// Alpha with three kinds of area: where the field is low the picture is fully
// transparent, where it is high fully opaque, and in between a soft ramp.
std::uint8_t softAlpha(double field) {
  const double a = (field - 0.40) / 0.20;
  if (a <= 0) return 0;
  if (a >= 1) return 255;
  return clampByte(a * 255);
}

Picture photoLike(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  Random random(seed);
  Picture p;
  p.width = width;
  p.height = height;
  p.samples.resize(rowBytes(p) * height);
  const double scale = 12.0 / std::max(width, height);
  SmoothField red(random, scale), green(random, scale), blue(random, scale), alpha(random, scale * 0.7);
  const double detail = 80.0 / std::max(width, height);
  SmoothField texture(random, detail);
  std::uint8_t* out = p.samples.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double t = (texture.at(x, y) - 0.5) * 40;
      *out++ = clampByte(red.at(x, y) * 230 + t + random.noise() * 3);
      *out++ = clampByte(green.at(x, y) * 230 + t + random.noise() * 3);
      *out++ = clampByte(blue.at(x, y) * 230 + t + random.noise() * 3);
      *out++ = softAlpha(alpha.at(x, y));
    }
  }
  return p;
}

Picture palettePicture(std::uint32_t width, std::uint32_t height, int bitDepth, bool withTrns,
                       std::uint64_t seed) {
  Random random(seed);
  Picture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colorType = PNG_COLOR_TYPE_PALETTE;
  const int colours = 1 << bitDepth;
  for (int i = 0; i < colours; ++i) {
    p.palette.push_back({static_cast<png_byte>(random.below(256)), static_cast<png_byte>(random.below(256)),
                         static_cast<png_byte>(random.below(256))});
  }
  if (withTrns) {
    for (int i = 0; i < colours / 2; ++i)
      p.paletteAlpha.push_back(static_cast<png_byte>(i * 255 / (colours / 2)));
  }
  p.samples.resize(rowBytes(p) * height);
  SmoothField field(random, 10.0 / width);
  const std::size_t stride = rowBytes(p);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const int index =
          std::min(colours - 1, static_cast<int>(field.at(x, y) * colours + random.noise() * 0.6));
      const int v = std::max(0, index);
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitDepth);
      const int shift = 8 - bitDepth - static_cast<int>(bit % 8);
      p.samples[stride * y + bit / 8] |= static_cast<std::uint8_t>(v << shift);
    }
  }
  return p;
}

Picture greyPicture(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                    std::uint64_t seed) {
  Random random(seed);
  Picture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colorType = colorType;
  p.samples.resize(rowBytes(p) * height);
  SmoothField field(random, 10.0 / width), alpha(random, 6.0 / width);
  const std::size_t stride = rowBytes(p);
  const int maxValue = (1 << bitDepth) - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = p.samples.data() + stride * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double g = field.at(x, y) + random.noise() * 0.01;
      const int value = std::clamp(static_cast<int>(std::lround(g * maxValue)), 0, maxValue);
      if (bitDepth < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitDepth);
        row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bitDepth - static_cast<int>(bit % 8)));
      } else if (bitDepth == 8) {
        const int channels = colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
        row[x * channels] = static_cast<std::uint8_t>(value);
        if (channels == 2) row[x * 2 + 1] = softAlpha(alpha.at(x, y));
      } else {
        row[x * 2] = static_cast<std::uint8_t>(value >> 8);
        row[x * 2 + 1] = static_cast<std::uint8_t>(value);
      }
    }
  }
  return p;
}

Picture asRgb(const Picture& rgba) {
  Picture p = rgba;
  p.colorType = PNG_COLOR_TYPE_RGB;
  p.samples.clear();
  for (std::size_t i = 0; i < rgba.samples.size(); i += 4) {
    p.samples.insert(p.samples.end(), rgba.samples.begin() + static_cast<std::ptrdiff_t>(i),
                     rgba.samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  return p;
}

bool makeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  if (!makeFolder(root) || !makeFolder(root + "/photo") || !makeFolder(root + "/sprites") ||
      !makeFolder(root + "/mixed") || !makeFolder(root + "/interlaced")) {
    std::perror("mkdir");
    return 1;
  }
  bool ok = true;
  {
    Picture photo = photoLike(4240, 2832, 1);
    ok = writePng(root + "/photo/photo.png", photo);
    photo.interlace = PNG_INTERLACE_ADAM7;
    ok = ok && writePng(root + "/interlaced/photo_adam7.png", photo);
  }

  Random sizes(2);
  for (int i = 0; i < 1000 && ok; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/sprites/sprite%04d.png", i);
    const auto w = static_cast<std::uint32_t>(32 + sizes.below(225));
    const auto h = static_cast<std::uint32_t>(32 + sizes.below(225));
    ok = writePng(root + name, photoLike(w, h, 100 + static_cast<std::uint64_t>(i)));
  }

  const std::string mixed = root + "/mixed/";
  ok = ok && writePng(mixed + "palette8_trns.png", palettePicture(2000, 1500, 8, true, 3));
  ok = ok && writePng(mixed + "palette4.png", palettePicture(2000, 1500, 4, false, 4));
  ok = ok && writePng(mixed + "grey8.png", greyPicture(2000, 1500, 8, PNG_COLOR_TYPE_GRAY, 5));
  ok = ok && writePng(mixed + "grey16.png", greyPicture(2000, 1500, 16, PNG_COLOR_TYPE_GRAY, 6));
  ok = ok && writePng(mixed + "grey1.png", greyPicture(2000, 1500, 1, PNG_COLOR_TYPE_GRAY, 7));
  ok = ok && writePng(mixed + "grey_alpha8.png", greyPicture(2000, 1500, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 8));
  {
    Picture grey = greyPicture(2000, 1500, 8, PNG_COLOR_TYPE_GRAY, 9);
    grey.greyTransparent = true;
    grey.greyKey.gray = 128;
    ok = ok && writePng(mixed + "grey8_trns.png", grey);
  }
  const Picture rgba = photoLike(2000, 1500, 10);
  ok = ok && writePng(mixed + "truecolour.png", asRgb(rgba));
  Picture interlaced = rgba;
  interlaced.interlace = PNG_INTERLACE_ADAM7;
  ok = ok && writePng(mixed + "interlaced_rgba.png", interlaced);

  if (!ok) {
    std::fprintf(stderr, "could not write the corpus under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
