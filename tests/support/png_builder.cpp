/*
 * Turns a described picture into PNG bytes held in memory. encodePng sets up libpng's writer with
 * callbacks that append to a byte vector and throw on errors, sends the header, palette and
 * transparency, and then the rows that packRows lays out from the flat sample list. An exception
 * thrown while encoding frees the writer before it reaches the caller. rgbaPicture builds such a
 * description from blue-first pixels.
 */
#include "tests/support/png_builder.h"

#include <png.h>

#include <stdexcept>

namespace maskpair::testing {
namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libpng requires that its error callback does not return. During encoding the exception leaves
// through encodePng's catch, which frees the writer and passes it on.
[[noreturn]] void throwOnError(png_structp, png_const_charp message) {
  throw std::runtime_error(message);
}

Bytes packRows(const PngPicture& p) {
  const int channels = channelsOf(p.colorType);
  const std::size_t bitsPerRow = std::size_t{p.width} * channels * p.bitDepth;
  const std::size_t rowBytes = (bitsPerRow + 7) / 8;
  Bytes rows(rowBytes * p.height, 0);
  std::size_t sample = 0;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::uint8_t* row = rows.data() + rowBytes * y;
    for (std::size_t i = 0; i < std::size_t{p.width} * channels; ++i, ++sample) {
      // Samples run on from row to row with no gap, though each row starts on a new byte. Too few
      // samples make at() throw; extra ones are ignored.
      const std::uint16_t value = p.samples.at(sample);
      if (p.bitDepth == 16) {
        row[2 * i] = static_cast<std::uint8_t>(value >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(value);
      } else if (p.bitDepth == 8) {
        row[i] = static_cast<std::uint8_t>(value);
      } else {
        const std::size_t bit = i * p.bitDepth;
        // The first sample takes the highest bits: at depth 2, sample 1 starts at bit 2 and is
        // shifted left by 8 - 2 - 2 = 4. The value is not masked, so it must fit the depth or it
        // would disturb the sample before it.
        const int shift = 8 - p.bitDepth - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
      }
    }
  }
  return rows;
}

}  // namespace

int channelsOf(int colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: throw std::invalid_argument("colour type");
  }
}

Bytes encodePng(const PngPicture& p) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwOnError, nullptr);
  png_infop info = png_create_info_struct(png);
  try {
    png_set_write_fn(png, &out, appendToBytes, noFlush);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& entry : p.palette) palette.push_back({entry[0], entry[1], entry[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!p.paletteAlpha.empty()) {
      png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
    } else if (p.transparentColour) {
      png_color_16 colour{};
      const auto& c = *p.transparentColour;
      // libpng reads gray for colour type 0 and red, green, blue for type 2, so the first value
      // goes in both places.
      colour.gray = c[0];
      colour.red = c[0];
      colour.green = c[1];
      colour.blue = c[2];
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    if (p.interlaced) png_set_interlace_handling(png);
    Bytes rows = packRows(p);
    const std::size_t rowBytes = p.height == 0 ? 0 : rows.size() / p.height;
    std::vector<png_bytep> rowPointers;
    for (std::uint32_t y = 0; y < p.height; ++y) rowPointers.push_back(rows.data() + rowBytes * y);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

PngPicture rgbaPicture(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::array<std::uint8_t, 4>>& bgraPixels) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = 6;
  p.bitDepth = 8;
  for (const auto& px : bgraPixels) {
    // Blue and red change places: {1, 2, 3, 4} is stored as 3, 2, 1, 4.
    p.samples.insert(p.samples.end(), {px[2], px[1], px[0], px[3]});
  }
  return p;
}

}  // namespace maskpair::testing
