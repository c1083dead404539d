// Writes the benchmark's pictures: the same files on every run (fixed seeds), so
// that runs on different days compare.
//
//   maskpair_bench_corpus DIR
//
// DIR/photo/   one 4240 x 2832 RGBA picture (12 megapixels) that compresses like a
//              photo: smooth gradients with sensor-like noise, and an alpha channel
//              with opaque, fully transparent and soft areas.
// DIR/interlaced/ the photo again, stored with Adam7 interlacing.
// DIR/photos/  six photos of that size, each of its own.
// DIR/sprites/ 1000 RGBA sprites of 32 to 256 pixels a side.
// DIR/mixed/   palette (with and without tRNS), greyscale (1, 8, 16 bits, with
//              alpha), a truecolour and an interlaced picture.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/png_builder.h"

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

using maskpair::testing::PngPicture;

constexpr int kGrey = 0;
constexpr int kTruecolour = 2;
constexpr int kPalette = 3;
constexpr int kGreyAlpha = 4;
constexpr int kTruecolourAlpha = 6;

// Written with the tests' PNG builder, so that the benchmark's files and the tests'
// come from one encoder.
bool writePng(const std::string& path, const PngPicture& p) {
  try {
    maskpair::testing::writeBytes(path, maskpair::testing::encodePng(p));
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
    return false;
  }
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

PngPicture photoLike(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  Random random(seed);
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = kTruecolourAlpha;
  p.samples.reserve(std::size_t{4} * width * height);
  const double scale = 12.0 / std::max(width, height);
  SmoothField red(random, scale), green(random, scale), blue(random, scale), alpha(random, scale * 0.7);
  const double detail = 80.0 / std::max(width, height);
  SmoothField texture(random, detail);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double t = (texture.at(x, y) - 0.5) * 40;
      p.samples.push_back(clampByte(red.at(x, y) * 230 + t + random.noise() * 3));
      p.samples.push_back(clampByte(green.at(x, y) * 230 + t + random.noise() * 3));
      p.samples.push_back(clampByte(blue.at(x, y) * 230 + t + random.noise() * 3));
      p.samples.push_back(softAlpha(alpha.at(x, y)));
    }
  }
  return p;
}

PngPicture palettePicture(std::uint32_t width, std::uint32_t height, int bitDepth, bool withTrns,
                          std::uint64_t seed) {
  Random random(seed);
  PngPicture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colorType = kPalette;
  const int colours = 1 << bitDepth;
  for (int i = 0; i < colours; ++i) {
    p.palette.push_back({static_cast<std::uint8_t>(random.below(256)),
                         static_cast<std::uint8_t>(random.below(256)),
                         static_cast<std::uint8_t>(random.below(256))});
  }
  if (withTrns) {
    for (int i = 0; i < colours / 2; ++i)
      p.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 255 / (colours / 2)));
  }
  p.samples.reserve(std::size_t{width} * height);
  SmoothField field(random, 10.0 / width);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const int index =
          std::min(colours - 1, static_cast<int>(field.at(x, y) * colours + random.noise() * 0.6));
      p.samples.push_back(static_cast<std::uint16_t>(std::max(0, index)));
    }
  }
  return p;
}

PngPicture greyPicture(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                       std::uint64_t seed) {
  Random random(seed);
  PngPicture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colorType = colorType;
  SmoothField field(random, 10.0 / width), alpha(random, 6.0 / width);
  const int maxValue = (1 << bitDepth) - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double g = field.at(x, y) + random.noise() * 0.01;
      p.samples.push_back(
          static_cast<std::uint16_t>(std::clamp(static_cast<int>(std::lround(g * maxValue)), 0, maxValue)));
      if (colorType == kGreyAlpha) p.samples.push_back(softAlpha(alpha.at(x, y)));
    }
  }
  return p;
}

PngPicture asRgb(const PngPicture& rgba) {
  PngPicture p = rgba;
  p.colorType = kTruecolour;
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
      !makeFolder(root + "/mixed") || !makeFolder(root + "/interlaced") || !makeFolder(root + "/photos")) {
    std::perror("mkdir");
    return 1;
  }
  bool ok = true;
  {
    PngPicture photo = photoLike(4240, 2832, 1);
    ok = writePng(root + "/photo/photo.png", photo);
    photo.interlaced = true;
    ok = ok && writePng(root + "/interlaced/photo_adam7.png", photo);
  }

  for (int i = 0; i < 6 && ok; ++i) {
    ok = writePng(root + "/photos/photo" + std::to_string(i) + ".png",
                  photoLike(4240, 2832, 20 + static_cast<std::uint64_t>(i)));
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
  ok = ok && writePng(mixed + "grey8.png", greyPicture(2000, 1500, 8, kGrey, 5));
  ok = ok && writePng(mixed + "grey16.png", greyPicture(2000, 1500, 16, kGrey, 6));
  ok = ok && writePng(mixed + "grey1.png", greyPicture(2000, 1500, 1, kGrey, 7));
  ok = ok && writePng(mixed + "grey_alpha8.png", greyPicture(2000, 1500, 8, kGreyAlpha, 8));
  {
    PngPicture grey = greyPicture(2000, 1500, 8, kGrey, 9);
    grey.transparentColour = {128, 128, 128};
    ok = ok && writePng(mixed + "grey8_trns.png", grey);
  }
  const PngPicture rgba = photoLike(2000, 1500, 10);
  ok = ok && writePng(mixed + "truecolour.png", asRgb(rgba));
  PngPicture interlaced = rgba;
  interlaced.interlaced = true;
  ok = ok && writePng(mixed + "interlaced_rgba.png", interlaced);

  if (!ok) {
    std::fprintf(stderr, "could not write the corpus under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
