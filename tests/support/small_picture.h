#pragma once
// The small picture that the command-line tests convert: 2 x 1 pixels, one clear and
// one soft (B, G, R, A), and the bitmap the tool makes of it.

#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/png_builder.h"

namespace maskpair::testing {

inline const std::vector<Bgra> kSmallPicturePixels = {{10, 20, 30, 0}, {40, 50, 60, 128}};

inline Bytes smallPicturePng() {
  return encodePng(rgbaPicture(2, 1, kSmallPicturePixels));
}
inline Bytes smallPictureBmp() {
  return expectedMaskPairBmp(2, 1, kSmallPicturePixels);
}

}  // namespace maskpair::testing
