#pragma once
// The libpng transformations that turn every kind of PNG into 8-bit blue, green, red,
// alpha pixels. The tool and the benchmark's decode-only floor both ask for them
// here, so that the two always decode alike.
//
// Both functions call into libpng, so they run only under the recovery point
// (setjmp) of their caller.

#include <png.h>

namespace maskpair {

// Expansion, 16-bit stripping and grey to RGB, asked for right after png_read_info;
// `bitDepth` and `colorType` are the picture's own, from its header.
void requestBgraExpansion(png_structp png, png_infop info, int bitDepth, int colorType);

// The filler alpha and the blue-first order, asked for last, just before the rows are
// read. `colorType` is the picture's own, from its header.
void requestBgraFillerAndOrder(png_structp png, int colorType);

}  // namespace maskpair
