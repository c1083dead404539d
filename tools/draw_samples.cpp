// Draws the sample pictures of samples/: small PNG files of every kind the tool
// reads, with soft edges and fully transparent areas, made here so that they are
// ours to ship. Usage: maskpair_draw_samples FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png_builder.h"

namespace maskpair::tools {
namespace {

using testing::PngPicture;

PngPicture blankPicture(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colorType = colorType;
  picture.bitDepth = bitDepth;
  return picture;
}

double clamp01(double v) {
  return std::min(1.0, std::max(0.0, v));
}

// 0 outside the shape, 1 well inside, a smooth ramp `feather` pixels wide at the edge.
double softEdge(double insideBy, double feather) {
  const double t = clamp01(insideBy / feather + 0.5);
  return t * t * (3 - 2 * t);
}

std::uint8_t to8(double v) {
  return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255));
}
std::uint16_t to16(double v) {
  return static_cast<std::uint16_t>(std::lround(clamp01(v) * 65535));
}

struct Rgba {
  double r, g, b, a;
};

template <class Paint>
PngPicture rgba8(std::uint32_t width, std::uint32_t height, Paint paint) {
  PngPicture image = blankPicture(width, height, 6, 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba c = paint(x + 0.5, y + 0.5);
      // A fully transparent pixel keeps no colour of its own: nothing can show it.
      const bool clear = to8(c.a) == 0;
      image.samples.insert(image.samples.end(),
                           {clear ? std::uint8_t{0} : to8(c.r), clear ? std::uint8_t{0} : to8(c.g),
                            clear ? std::uint8_t{0} : to8(c.b), to8(c.a)});
    }
  }
  return image;
}

// An orange disc, brighter towards its middle, on nothing.
PngPicture softDisc() {
  return rgba8(64, 64, [](double x, double y) {
    const double d = std::hypot(x - 32, y - 32);
    const double light = 1 - d / 26;
    return Rgba{1.0, 0.45 + 0.5 * light, 0.1 + 0.3 * light * light, softEdge(24 - d, 6)};
  });
}

// A glowing ring whose colour turns around it, with a clear hole in the middle.
PngPicture glowRing() {
  return rgba8(64, 64, [](double x, double y) {
    const double d = std::hypot(x - 32, y - 32);
    const double turn = std::atan2(y - 32, x - 32) / (2 * M_PI) + 0.5;
    const double glow = softEdge(9 - std::fabs(d - 21), 8);
    return Rgba{0.5 + 0.5 * std::cos(2 * M_PI * turn), 0.5 + 0.5 * std::cos(2 * M_PI * (turn - 1.0 / 3)),
                0.5 + 0.5 * std::cos(2 * M_PI * (turn - 2.0 / 3)), glow};
  });
}

// A rounded square with a 16-bit gradient and a soft edge.
PngPicture deepRgba16() {
  const std::uint32_t size = 48;
  PngPicture image = blankPicture(size, size, 6, 16);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double qx = std::max(std::fabs(px - 24) - 12, 0.0), qy = std::max(std::fabs(py - 24) - 12, 0.0);
      const double outside = std::hypot(qx, qy) - 6;  // distance past the rounded corner
      const double alpha = softEdge(-outside, 5);
      const bool clear = to16(alpha) == 0;
      const double channels[4] = {px / size, 0.3 + 0.4 * py / size, 1 - px / size, alpha};
      for (int i = 0; i < 4; ++i)
        image.samples.push_back(clear && i < 3 ? std::uint16_t{0} : to16(channels[i]));
    }
  }
  return image;
}

// A lantern in pixel art: 4-bit palette, index 0 clear and the glass half clear.
PngPicture paletteSprite() {
  static const char* const kArt[16] = {
      "................", "......oooo......", ".....o....o.....", "....oooooooo....",
      "....obbbbbbo....", "...oggggggggo...", "...oggyyyyggo...", "...ogyyffyygo...",
      "...ogyffffygo...", "...ogyfwwfygo...", "...oggyffyggo...", "...oggggggggo...",
      "....obbbbbbo....", "....oooooooo....", "................", "................",
  };
  const std::string keys = ".ogfywb";
  PngPicture image = blankPicture(32, 32, 3, 4);
  image.palette = {{0, 0, 0},      {40, 30, 30},    {150, 210, 255}, {255, 110, 20},
                   {255, 220, 60}, {255, 255, 240}, {120, 70, 30}};
  image.paletteAlpha = {0, 255, 128};  // the rest are opaque
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      image.samples.push_back(static_cast<std::uint16_t>(keys.find(kArt[y / 2][x / 2])));
    }
  }
  return image;
}

// A plain grey ramp: no alpha and no tRNS, which the tool reads as fully clear.
PngPicture greyRamp() {
  PngPicture image = blankPicture(64, 16, 0, 8);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) image.samples.push_back(to8((x + 0.5) / 64));
  }
  return image;
}

// A soft grey shadow with alpha, clear all around.
PngPicture greyShadow() {
  PngPicture image = blankPicture(64, 32, 4, 8);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const double d = std::hypot((x + 0.5 - 32) / 28, (y + 0.5 - 16) / 11);
      const double alpha = 0.7 * softEdge((1 - d) * 12, 10);
      image.samples.insert(image.samples.end(), {to8(alpha) == 0 ? std::uint8_t{0} : to8(0.2), to8(alpha)});
    }
  }
  return image;
}

}  // namespace
}  // namespace maskpair::tools

int main(int argc, char** argv) {
  using namespace maskpair::tools;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    PngPicture image;
  } samples[] = {
      {"soft_disc.png", softDisc()},     {"glow_ring.png", glowRing()},
      {"deep_rgba16.png", deepRgba16()}, {"lantern_palette.png", paletteSprite()},
      {"grey_ramp.png", greyRamp()},     {"grey_alpha_shadow.png", greyShadow()},
  };
  for (const auto& sample : samples) {
    try {
      maskpair::testing::writeBytes(folder + "/" + sample.name, maskpair::testing::encodePng(sample.image));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], sample.name, error.what());
      return 1;
    }
  }
  return 0;
}
