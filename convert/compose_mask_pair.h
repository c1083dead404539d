#pragma once
// The mask pair: a 24-bit bitmap twice as wide as the picture, the picture's colour
// on the left half and a grey mask of 255 - alpha on the right half. Fully
// transparent pixels are painted in the key colour, pure green, on the colour half.

#include <cstdint>

#include "bitmap/dib_image.h"
#include "convert/bgra_raster.h"

namespace maskpair {

// The colour written where alpha is exactly 0, as blue, green, red.
inline constexpr std::uint8_t kKeyBlue = 0;
inline constexpr std::uint8_t kKeyGreen = 255;
inline constexpr std::uint8_t kKeyRed = 0;

// Fills the pixels of `image`, which must have been created with width
// 2 * raster.width, height raster.height and 24 bits per pixel, from `raster`.
// Source row i goes to memory row height - 1 - i (the bitmap is bottom-up). Pad bytes
// are left as they are. Writes nothing when the image has no pixel memory.
void composeMaskPair(const BgraRaster& raster, DibImage& image);

// One row of the same: `width` source pixels at `source` become the colour half at
// `destination` and the mask half 3 * width bytes further on.
void composeMaskPairRow(const std::uint8_t* source, std::uint32_t width, std::uint8_t* destination);

}  // namespace maskpair
