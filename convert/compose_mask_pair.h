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

// Fills the places of the raster's pixels in `image`, which must have been created
// with width 2 * W, height H and 24 bits per pixel for a picture of W x H: picture
// pixel (x, y) becomes colour pixel x and mask pixel W + x of the image's row y from
// the top, which is memory row H - 1 - y (the bitmap is bottom-up). Every other byte,
// pad bytes included, is left as it is. Writes nothing when the image has no pixel
// memory or the raster has a pixel outside the picture.
void composeMaskPair(const BgraRaster& raster, DibImage& image);

}  // namespace maskpair
