// The floor the tool is measured against: libpng decoding every *.png directly in
// FOLDER into 8-bit blue, green, red, alpha pixels, with the same transformations
// the tool asks for (the same functions), through libpng's own stdio input. It
// keeps the raster of one picture at a time and writes nothing.
//
//   maskpair_decode_only FOLDER
//
// Prints the number of pictures decoded and a checksum of their pixels on standard
// error, so that no compiler can drop the decoding as unused.

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/png_transformations.h"
#include "platform/png_entries.h"

namespace {

// libpng leaves by longjmp on an error: these two functions hold trivial locals only.
bool readInfo(png_structp png, png_infop info, FILE* file, maskpair::PngHeader* header) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  *header = maskpair::readHeaderAskingForBgra(png, info);
  return true;
}

bool readImage(png_structp png, int colorType, png_bytepp rows) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  maskpair::requestBgraFillerAndOrder(png, colorType);
  png_read_image(png, rows);
  return true;
}

// Adds the picture's pixels into `checksum`; false when libpng refused the file.
bool decodeFile(const char* name, std::uint64_t& checksum) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  maskpair::PngHeader header;
  bool ok = info != nullptr && readInfo(png, info, file, &header);
  if (ok) {
    const std::size_t rowBytes = std::size_t{header.width} * 4;
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * header.height + 1));
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels + rowBytes * y;
    ok = pixels != nullptr && readImage(png, header.colorType, rows.data());
    if (ok) {
      for (std::size_t i = 0; i < rowBytes * header.height; i += 4099) checksum += pixels[i];
    }
    std::free(pixels);
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<std::string> names;
  if (DIR* folder = ::opendir(".")) {
    while (const dirent* entry = ::readdir(folder)) {
      if (maskpair::hasPngExtension(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
  }
  std::uint64_t checksum = 0;
  int decoded = 0;
  for (const std::string& name : names) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (decodeFile(name.c_str(), checksum)) ++decoded;
  }
  std::fprintf(stderr, "%d pictures, checksum %llu\n", decoded, static_cast<unsigned long long>(checksum));
  return 0;
}
