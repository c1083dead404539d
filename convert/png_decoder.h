#pragma once
// Decoding a PNG file image through libpng into a BgraRaster.

#include <cstddef>
#include <cstdint>

#include "convert/bgra_raster.h"

namespace maskpair {

enum class DecodeOutcome {
  Decoded,             // raster holds the picture
  DecoderUnavailable,  // libpng's read or info structure could not be made
  Damaged,             // libpng stopped with an error (it has named it on standard error)
  TooLarge,            // the picture is beyond the sizes the tool converts
  OutOfMemory,         // the raster or its row table could not be had
};

struct DecodeLimits {
  // Pictures of more pixels than this are refused as too large, on top of the fixed
  // limits of the format; the fuzzer lowers it to stay within its memory.
  std::uint64_t maxPixels = UINT64_MAX;
};

// Decodes the `size` bytes at `data`, which begin with the PNG signature, into
// `raster`: every colour type and bit depth as 8-bit blue, green, red, alpha; alpha 0
// throughout for a picture with neither an alpha channel nor transparency. libpng's
// own error and warning handlers speak on standard error. Never reads past
// data + size.
DecodeOutcome decodePng(const std::uint8_t* data, std::size_t size, BgraRaster& raster,
                        const DecodeLimits& limits = {});

// Where decodePngRows delivers the picture.
struct DecodedRowSink {
  // Called once with the picture's size, before any row. Returning false ends the
  // decoding as OutOfMemory.
  bool (*begin)(void* context, std::uint32_t width, std::uint32_t height);
  // Called with each row, top row first: width * 4 bytes of blue, green, red, alpha,
  // valid until the call returns. It may run between libpng calls that leave by
  // longjmp, so it must not throw, and when decoding fails part way it simply is not
  // called again.
  void (*row)(void* context, std::uint32_t index, const std::uint8_t* bgra) noexcept;
  void* context;
};

// Decodes exactly like decodePng, but hands the rows to `sink` one at a time, so
// that a picture stored without interlacing never needs a raster of its own: each
// row is taken while it is still in the cache. An interlaced picture is decoded
// whole first, since its rows only come together in the last pass.
DecodeOutcome decodePngRows(const std::uint8_t* data, std::size_t size, const DecodedRowSink& sink,
                            const DecodeLimits& limits = {});

}  // namespace maskpair
