#pragma once
// The conformance pictures whose mask-pair BMPs are kept as files in
// tests/data/expected/<name>.bmp. Together they cover every colour type and bit depth,
// interlaced and not, tRNS on grey, truecolour and palette pictures, and odd and
// even widths. The files were made once by generate_expected_bitmaps from the
// reference decoder and checked pixel by pixel by hand; the tests only read them.

#include <ostream>
#include <string_view>

namespace maskpair::testing {

struct CommittedBitmap {
  std::string_view source;  // file name in tests/data/pngsuite
  std::string_view covers;  // what it is there for
};

inline void PrintTo(const CommittedBitmap& bitmap, std::ostream* out) {
  *out << bitmap.source;
}

inline constexpr CommittedBitmap kCommittedBitmaps[] = {
    {"basn0g01.png", "grey, 1 bit"},
    {"basn0g02.png", "grey, 2 bits"},
    {"basn0g04.png", "grey, 4 bits"},
    {"basn0g08.png", "grey, 8 bits"},
    {"basn0g16.png", "grey, 16 bits"},
    {"basn2c08.png", "truecolour, 8 bits"},
    {"basn2c16.png", "truecolour, 16 bits"},
    {"basn3p01.png", "palette, 1 bit"},
    {"basn3p02.png", "palette, 2 bits"},
    {"basn3p04.png", "palette, 4 bits"},
    {"basn3p08.png", "palette, 8 bits"},
    {"basn4a08.png", "grey with alpha, 8 bits"},
    {"basn4a16.png", "grey with alpha, 16 bits"},
    {"basn6a08.png", "truecolour with alpha, 8 bits"},
    {"basn6a16.png", "truecolour with alpha, 16 bits"},
    {"basi0g01.png", "interlaced grey, 1 bit"},
    {"basi3p02.png", "interlaced palette, 2 bits"},
    {"basi4a16.png", "interlaced grey with alpha, 16 bits"},
    {"basi6a08.png", "interlaced truecolour with alpha, 8 bits"},
    {"tbbn0g04.png", "grey, 4 bits, tRNS"},
    {"tbwn0g16.png", "grey, 16 bits, tRNS"},
    {"tbrn2c08.png", "truecolour, 8 bits, tRNS whose samples have bits above the depth"},
    {"tbgn2c16.png", "truecolour, 16 bits, tRNS"},
    {"tbbn3p08.png", "palette of 246 entries, tRNS of 1"},
    {"tm3n3p02.png", "palette of 4 entries, tRNS of 3"},
    {"tp0n3p08.png", "palette without tRNS: alpha 0 throughout"},
    {"s01n3p01.png", "palette, 1 bit, 1 x 1: one 8-byte row"},
    {"s02n3p01.png", "palette, 1 bit, 2 x 2: no pad bytes"},
    {"s03i3p01.png", "palette, 1 bit, 3 x 3, interlaced: passes left empty"},
    {"s07n3p02.png", "palette, 2 bits, 7 x 7: odd width"},
    {"s35n3p04.png", "palette, 4 bits, 35 x 35: odd width"},
    {"s38n3p04.png", "palette, 4 bits, 38 x 38: even width"},
    {"s39i3p04.png", "palette, 4 bits, 39 x 39, interlaced, odd width"},
};

}  // namespace maskpair::testing
