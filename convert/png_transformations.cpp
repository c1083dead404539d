#include "convert/png_transformations.h"

namespace maskpair {

PngHeader readHeaderAskingForBgra(png_structp png, png_infop info) {
  png_read_info(png, info);
  PngHeader header;
  png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colorType, nullptr,
               nullptr, nullptr);
  requestBgraExpansion(png, info, header.bitDepth, header.colorType);
  header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  header.storedRowBytes = png_get_rowbytes(png, info);
  return header;
}

void requestBgraExpansion(png_structp png, png_infop info, int bitDepth, int colorType) {
  // Requesting expansion more than once is the same as requesting it once.
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
  // Stripping keeps the high byte; scaling would round and change the values.
  if (bitDepth > 8) png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
}

void requestBgraFillerAndOrder(png_structp png, int colorType) {
  // A filler of 0 gives a picture without transparency alpha 0 everywhere. libpng
  // adds it only to pixels that have no alpha after expansion.
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_bgr(png);
}

}  // namespace maskpair
