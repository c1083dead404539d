#pragma once
// The whole decoded picture, gathered for tests from the rows the tool's decoder hands
// over, each put in the places it names.

#include <cstdint>
#include <string>

#include "convert/png_decoder.h"
#include "tests/support/files.h"

namespace maskpair::testing {

struct DecodedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes bgra;  // width * height * 4 bytes, top row first
  // Set when a row lay outside the picture or a pixel was handed over more than once
  // or never; says which.
  std::string fault;
};

// Decodes `file` with decodePng and gathers its rows into `picture`.
DecodeOutcome decodeWholePicture(const Bytes& file, DecodedPicture& picture);

}  // namespace maskpair::testing
