#include "convert/compose_mask_pair.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MASKPAIR_COMPOSE_SSSE3 1
#endif

namespace maskpair {
namespace {

// One pixel at a time, each `step` pixels to the right of the one before: the pixels
// a faster path leaves over, the whole row where there is none, and the spaced pixels
// of an interlace pass.
void composePixels(const std::uint8_t* source, std::uint32_t count, std::uint32_t step, std::uint8_t* colour,
                   std::uint8_t* mask) {
  const std::size_t advance = std::size_t{step} * 3;
  for (std::uint32_t j = 0; j < count;
       ++j, source += kBgraBytesPerPixel, colour += advance, mask += advance) {
    const std::uint8_t alpha = source[3];
    const auto maskValue = static_cast<std::uint8_t>(255 - alpha);
    mask[0] = maskValue;
    mask[1] = maskValue;
    mask[2] = maskValue;
    const bool key = alpha == 0;
    colour[0] = key ? kKeyBlue : source[0];
    colour[1] = key ? kKeyGreen : source[1];
    colour[2] = key ? kKeyRed : source[2];
  }
}

#if MASKPAIR_COMPOSE_SSSE3

constexpr std::uint32_t kBlockPixels = 16;
constexpr std::ptrdiff_t kRegisterBytes = 16;

// Byte shuffles that pack the colour (or the alpha three times) of 16 pixels, held in
// four registers of four pixels, into the three registers of 48 bytes they become.
// Register k of the output takes bytes from input registers k and k + 1; -1 yields 0.
struct BlockShuffles {
  __m128i first[3];
  __m128i second[3];
};

// For output byte position p (0..47) of a block, the source byte: pixel p / 3,
// channel p % 3 (or the alpha, channel 3, for the mask).
BlockShuffles makeShuffles(bool alpha) {
  alignas(16) std::int8_t first[3][16];
  alignas(16) std::int8_t second[3][16];
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 16; ++b) {
      const int p = 16 * k + b;
      const int pixel = p / 3;
      const int byte = 4 * (pixel % 4) + (alpha ? 3 : p % 3);
      const bool inFirst = pixel / 4 == k;  // output register k draws on inputs k and k + 1
      first[k][b] = static_cast<std::int8_t>(inFirst ? byte : -1);
      second[k][b] = static_cast<std::int8_t>(inFirst ? -1 : byte);
    }
  }
  BlockShuffles shuffles{};
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&shuffles.first[k], first[k], 16);
    std::memcpy(&shuffles.second[k], second[k], 16);
  }
  return shuffles;
}

__attribute__((target("ssse3"))) void composeBlocksSsse3(const std::uint8_t* source, std::uint32_t blocks,
                                                         std::uint8_t* colour, std::uint8_t* mask) {
  static const BlockShuffles colourShuffles = makeShuffles(false);
  static const BlockShuffles maskShuffles = makeShuffles(true);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000U));
  const __m128i keyColour = _mm_set1_epi32(kKeyBlue | (kKeyGreen << 8) | (kKeyRed << 16));
  const __m128i allOnes = _mm_set1_epi32(-1);
  for (std::uint32_t n = 0; n < blocks; ++n, source += std::size_t{4} * kBlockPixels,
                     colour += std::size_t{3} * kBlockPixels, mask += std::size_t{3} * kBlockPixels) {
    __m128i pixels[4];
    __m128i colours[4];
    for (int r = 0; r < 4; ++r) {
      pixels[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + kRegisterBytes * r));
      // All ones in the pixels whose alpha is 0: those take the key colour.
      const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(pixels[r], alphaBits), _mm_setzero_si128());
      colours[r] =
          _mm_or_si128(_mm_and_si128(transparent, keyColour), _mm_andnot_si128(transparent, pixels[r]));
    }
    for (int k = 0; k < 3; ++k) {
      const __m128i packedColour = _mm_or_si128(_mm_shuffle_epi8(colours[k], colourShuffles.first[k]),
                                                _mm_shuffle_epi8(colours[k + 1], colourShuffles.second[k]));
      const __m128i alphas = _mm_or_si128(_mm_shuffle_epi8(pixels[k], maskShuffles.first[k]),
                                          _mm_shuffle_epi8(pixels[k + 1], maskShuffles.second[k]));
      // 255 - a is a with every bit flipped.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + kRegisterBytes * k), packedColour);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + kRegisterBytes * k), _mm_xor_si128(alphas, allOnes));
    }
  }
}

bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3") != 0;
  return have;
}

#endif

// The pixels of one raster row that lie next to one another in the picture.
void composeAdjacent(const std::uint8_t* source, std::uint32_t count, std::uint8_t* colour,
                     std::uint8_t* mask) {
  std::uint32_t done = 0;
#if MASKPAIR_COMPOSE_SSSE3
  if (haveSsse3()) {
    const std::uint32_t blocks = count / kBlockPixels;
    composeBlocksSsse3(source, blocks, colour, mask);
    done = blocks * kBlockPixels;
  }
#endif
  composePixels(source + std::size_t{done} * kBgraBytesPerPixel, count - done, 1,
                colour + std::size_t{done} * 3, mask + std::size_t{done} * 3);
}

bool liesInside(const BgraRaster& raster, std::uint64_t pictureWidth, std::uint64_t pictureHeight) {
  const RasterPlacement& at = raster.placement;
  return at.firstColumn + std::uint64_t{raster.width - 1} * at.columnStep < pictureWidth &&
         at.firstRow + std::uint64_t{raster.height - 1} * at.rowStep < pictureHeight;
}

}  // namespace

void composeMaskPair(const BgraRaster& raster, DibImage& image) {
  if (image.pixels == nullptr || raster.width == 0 || raster.height == 0) return;
  const auto pictureWidth = static_cast<std::uint32_t>(image.width / 2);
  const auto pictureHeight = static_cast<std::uint32_t>(image.height);
  if (!liesInside(raster, pictureWidth, pictureHeight)) return;

  const auto stride = static_cast<std::size_t>(dibRowStride(image.width, image.infoHeader.biBitCount));
  const RasterPlacement& at = raster.placement;
  const std::uint8_t* source = raster.pixels;
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    const std::uint32_t pictureRow = at.firstRow + y * at.rowStep;
    // Bottom-up: the picture's top row is the last row in memory.
    std::uint8_t* memoryRow = image.pixels + stride * (pictureHeight - 1 - pictureRow);
    std::uint8_t* colour = memoryRow + std::size_t{at.firstColumn} * 3;
    std::uint8_t* mask = colour + std::size_t{pictureWidth} * 3;
    if (at.columnStep == 1) {
      composeAdjacent(source, raster.width, colour, mask);
    } else {
      composePixels(source, raster.width, at.columnStep, colour, mask);
    }
    source += std::size_t{raster.width} * kBgraBytesPerPixel;
  }
}

}  // namespace maskpair
