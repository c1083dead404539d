/*
 * Encodes an in-memory image to a PNG file through libpng and reports success as a bool. writePng
 * owns the file handle, the libpng structs and the row pointer table, so it can still release them
 * when writeRows returns early on a libpng error. writeRows sets the header and any palette before
 * the info is written, then the rows.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cstdio>

namespace maskpair::tools {
namespace {

// libpng reports errors by longjmp; this frame holds only trivial locals, so the
// jump skips no destructor.
bool writeRows(png_structp png, png_infop info, std::FILE* file, const PngImage& image,
               png_bytep* rowPointers) noexcept {
  if (setjmp(png_jmpbuf(png))) return false;  // NOLINT(cert-err52-cpp): libpng's error path
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) {
    png_color palette[256];
    for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
      palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
    }
    png_set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
  }
  if (!image.paletteAlpha.empty()) {
    png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
  }
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rowPointers);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const PngImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rowPointers;
  // Points into image.rows without copying samples. libpng reads image.height entries from this
  // table, so rows must hold that many.
  for (const std::vector<std::uint8_t>& row : image.rows) rowPointers.push_back(const_cast<png_bytep>(row.data()));
  const bool written = info != nullptr && writeRows(png, info, file, image, rowPointers.data());
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed even after a failed write; an error in its last
  // flush also gives false.
  return std::fclose(file) == 0 && written;
}

}  // namespace maskpair::tools
