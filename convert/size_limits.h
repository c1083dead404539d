#pragma once
// The largest pictures the tool converts. A picture is refused before anything big
// is allocated when its raster would need 2^32 bytes or more, or when its mask-pair
// bitmap's row or pixel memory would leave the signed 32-bit range of a BMP header.

#include <cstdint>
#include <limits>

#include "bitmap/dib_image.h"
#include "convert/bgra_raster.h"

namespace maskpair {

inline constexpr std::uint64_t kRasterByteLimit = std::uint64_t{1} << 32;  // exclusive
inline constexpr std::int32_t kMaskPairBitCount = 24;

constexpr bool fitsMaskPair(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kMaxSigned32 = std::numeric_limits<std::int32_t>::max();
  if (width * height * kBgraBytesPerPixel >= kRasterByteLimit) return false;
  const std::uint64_t pairWidth = 2 * width;
  if (pairWidth * kMaskPairBitCount + 31 > kMaxSigned32) return false;
  return static_cast<std::uint64_t>(dibRowStride(static_cast<std::int64_t>(pairWidth), kMaskPairBitCount)) *
             height <=
         kMaxSigned32;
}

}  // namespace maskpair
