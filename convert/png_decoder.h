#pragma once
// Decoding a PNG file through libpng into 8-bit blue, green, red, alpha pixels,
// handed over a row at a time, with the file's bytes read as libpng asks for them.

#include <cstddef>
#include <cstdint>

#include "convert/bgra_raster.h"
#include "convert/png_diagnostics.h"

namespace maskpair {

// The bytes of the PNG signature that decide whether a file is a PNG file at all.
inline constexpr std::size_t kPngSignatureBytes = 8;

// libpng's signature test over the first `size` bytes at `start`: true when every one
// of them (at most eight are compared) is the signature's, so a file that holds only
// the start of the signature passes and is then found cut short. An empty file fails.
bool passesPngSignatureTest(const std::uint8_t* start, std::size_t size);

enum class DecodeOutcome {
  Decoded,             // every pixel has been handed over
  DecoderUnavailable,  // libpng's read or info structure could not be made
  Damaged,             // libpng stopped with an error, or the input ended before the picture
  TooLarge,            // the picture is beyond the sizes the tool converts
  OutOfMemory,         // the sink refused the picture, or memory for libpng, zlib or the row
                       // buffer could not be had
};

// The bytes the decoder reads: [next, end) are at hand. Once they are used up and
// libpng wants more, `refill` (when there is one) makes [next, end) the input's next
// bytes, at least one, and returns false instead at the end of the input or when
// reading fails. It runs between libpng calls that leave by longjmp, so it must not
// throw. Bytes that libpng never asks for are never asked of the input.
struct PngInput {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  bool (*refill)(void* context, PngInput& input) noexcept = nullptr;
  void* context = nullptr;
};

struct DecodeLimits {
  // Pictures of more pixels than this are refused as too large, on top of the fixed
  // limits of the format; the fuzzer lowers it to stay within its memory.
  std::uint64_t maxPixels = UINT64_MAX;
};

// Where decodePng delivers the picture.
struct BgraRasterSink {
  // Called once with the picture's size, before any pixel and before the decoder
  // takes its rows, which hold up to `decoderBytes` from then on (see
  // decoderBytesFor). Returning false ends the decoding as OutOfMemory.
  bool (*begin)(void* context, std::uint32_t width, std::uint32_t height, std::uint64_t decoderBytes);
  // Called with each decoded row as a raster one row high, placed where its pixels
  // lie in the picture: each row of the picture in turn, top row first, or for an
  // interlaced picture each row of each of its seven passes in file order (a pass
  // with no pixel is left out). The pixels are valid until the call returns; all the
  // calls together hand over every pixel exactly once. It runs between libpng calls
  // that leave by longjmp, so it must not throw, and when decoding fails part way it
  // simply is not called again.
  void (*take)(void* context, const BgraRaster& row) noexcept;
  void* context;
};

// What decoding a picture `width` pixels wide, stored with `storedRowBytes` bytes to
// a row, holds at its peak besides the file's bytes: the row handed to the sink,
// libpng's two rows (the one being unfiltered and expanded, and the row before it, as
// stored), and zlib's state.
std::uint64_t decoderBytesFor(std::uint32_t width, std::uint64_t storedRowBytes, int bitDepth);

// Decodes the PNG file that `input` reads, from its signature on, into `sink`: every
// colour type and bit depth as 8-bit blue, green, red, alpha; alpha 0 throughout for
// a picture with neither an alpha channel nor transparency. Holds one row of pixels
// at a time, never the whole picture, and reads no further than the end of the image
// data. What libpng says goes into `libpngWords`, never to a stream.
DecodeOutcome decodePng(PngInput& input, const BgraRasterSink& sink, PngDiagnostics& libpngWords,
                        const DecodeLimits& limits = {});

}  // namespace maskpair
