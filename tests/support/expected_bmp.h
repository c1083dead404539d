#pragma once
// What a mask-pair BMP must hold, worked out independently of the tool's code.

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/files.h"

namespace maskpair::testing {

using Bgra = std::array<std::uint8_t, 4>;

// The BMP file the tool must write for a picture of width x height pixels given as
// B, G, R, A, top row first.
Bytes expectedMaskPairBmp(std::uint32_t width, std::uint32_t height, const std::vector<Bgra>& pixels);

}  // namespace maskpair::testing
