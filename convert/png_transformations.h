#pragma once
// The libpng transformations that turn every kind of PNG into 8-bit blue, green, red,
// alpha pixels. The tool and the benchmark's decode-only floor both ask for them
// here, so that the two always decode alike.
//
// Every function here calls into libpng, so they run only under the recovery point
// (setjmp) of their caller.

#include <png.h>

#include <cstdint>

namespace maskpair {

// What the picture's header says, as it is stored.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = 0;
  bool interlaced = false;
  int bitDepth = 0;
  std::uint64_t storedRowBytes = 0;
};

// Reads the file up to its image data (png_read_info) and asks for the expansion
// below: the picture's header.
PngHeader readHeaderAskingForBgra(png_structp png, png_infop info);

// Expansion, 16-bit stripping and grey to RGB, asked for right after png_read_info;
// `bitDepth` and `colorType` are the picture's own, from its header.
void requestBgraExpansion(png_structp png, png_infop info, int bitDepth, int colorType);

// The filler alpha and the blue-first order, asked for last, just before the rows are
// read. `colorType` is the picture's own, from its header.
void requestBgraFillerAndOrder(png_structp png, int colorType);

}  // namespace maskpair
