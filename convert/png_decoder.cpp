#include "convert/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "convert/size_limits.h"

namespace maskpair {
namespace {

// The I/O pointer: where the next read starts and where the file image ends.
struct MemoryInput {
  const std::uint8_t* next;
  const std::uint8_t* end;
};

// libpng's read function. A request past the end of the file image is a damaged
// (cut short) file: png_error reports it and unwinds to the decoder's recovery point.
// Holds nothing with a destructor, since png_error does not return.
void readFromMemory(png_structp png, png_bytep destination, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > static_cast<std::size_t>(input->end - input->next)) {
    png_error(png, "Read past the end of the file");
  }
  std::memcpy(destination, input->next, count);
  input->next += count;
}

// Owns libpng's read and info structures for one file.
class PngReadStructs {
 public:
  PngReadStructs() {
    // The default error and warning handlers stay in place: they name the fault.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReadStructs() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngReadStructs(const PngReadStructs&) = delete;
  PngReadStructs& operator=(const PngReadStructs&) = delete;

  bool valid() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  bool interlaced = false;
};

// readInfoAndSetTransforms, readImage and readRows are the only places that call
// into libpng's decoding (setFillerAndOrder runs only inside the last two). Each arms
// its own recovery point and holds only trivial locals, because libpng's error
// handler leaves by longjmp, which skips destructors.

bool readInfoAndSetTransforms(png_structp png, png_infop info, PngHeader* header) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's error protocol
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

  // Requesting expansion more than once is the same as requesting it once.
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
  // Stripping keeps the high byte; scaling would round and change the values.
  if (bitDepth > 8) png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);

  *header = {width, height, bitDepth, colorType, png_get_interlace_type(png, info) != PNG_INTERLACE_NONE};
  return true;
}

// The transformations asked for last, just before the pixels are read; called only
// under the recovery point of its caller.
void setFillerAndOrder(png_structp png, int colorType) {
  // A filler of 0 gives a picture without transparency alpha 0 everywhere. libpng
  // adds it only to pixels that have no alpha after expansion.
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_bgr(png);
}

bool readImage(png_structp png, int colorType, png_bytepp rows) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's error protocol
  setFillerAndOrder(png, colorType);
  // The whole-image read turns on interlace handling itself, so Adam7 files arrive
  // de-interlaced.
  png_read_image(png, rows);
  return true;
}

// For a picture without interlacing: the same libpng calls as the whole-image read
// makes (one pass of every row), with each row handed on as soon as it is decoded.
bool readRows(png_structp png, int colorType, png_uint_32 height, png_bytep row,
              const DecodedRowSink* sink) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's error protocol
  setFillerAndOrder(png, colorType);
  (void)png_set_interlace_handling(png);
  png_start_read_image(png);
  for (png_uint_32 i = 0; i < height; ++i) {
    png_read_row(png, row, nullptr);
    sink->row(sink->context, i, row);
  }
  return true;
}

// Reads the header and asks for the transformations; `header` then holds a picture
// within the sizes the tool converts.
DecodeOutcome startDecoding(const PngReadStructs& structs, MemoryInput& input, const DecodeLimits& limits,
                            PngHeader& header) {
  if (!structs.valid()) return DecodeOutcome::DecoderUnavailable;
  png_set_read_fn(structs.png(), &input, readFromMemory);
  // Every ancillary chunk but tRNS is skipped unread: none changes the pixels asked
  // for, and libpng would otherwise take and clear a buffer of whatever length a
  // chunk such as sPLT claims, up to 2 GiB for a file of a few bytes.
  png_set_keep_unknown_chunks(structs.png(), PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (!readInfoAndSetTransforms(structs.png(), structs.info(), &header)) return DecodeOutcome::Damaged;

  const std::uint64_t pixelCount = std::uint64_t{header.width} * header.height;
  if (!fitsMaskPair(header.width, header.height) || pixelCount > limits.maxPixels) {
    return DecodeOutcome::TooLarge;
  }
  return DecodeOutcome::Decoded;
}

// The whole picture into `raster`, through the whole-image read.
DecodeOutcome readWholeRaster(const PngReadStructs& structs, const PngHeader& header, BgraRaster& raster) {
  const std::size_t rowBytes = std::size_t{header.width} * kBgraBytesPerPixel;
  // Left uninitialised: libpng writes every byte of every row.
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[rowBytes * header.height]);
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[header.height]);
  if (!pixels || !rows) return DecodeOutcome::OutOfMemory;
  for (png_uint_32 i = 0; i < header.height; ++i) rows[i] = pixels.get() + rowBytes * i;

  if (!readImage(structs.png(), header.colorType, rows.get())) return DecodeOutcome::Damaged;

  raster.width = header.width;
  raster.height = header.height;
  raster.pixels = std::move(pixels);
  return DecodeOutcome::Decoded;
}

}  // namespace

DecodeOutcome decodePng(const std::uint8_t* data, std::size_t size, BgraRaster& raster,
                        const DecodeLimits& limits) {
  PngReadStructs structs;
  MemoryInput input{data, data + size};
  PngHeader header;
  const DecodeOutcome started = startDecoding(structs, input, limits, header);
  if (started != DecodeOutcome::Decoded) return started;
  return readWholeRaster(structs, header, raster);
}

DecodeOutcome decodePngRows(const std::uint8_t* data, std::size_t size, const DecodedRowSink& sink,
                            const DecodeLimits& limits) {
  PngReadStructs structs;
  MemoryInput input{data, data + size};
  PngHeader header;
  const DecodeOutcome started = startDecoding(structs, input, limits, header);
  if (started != DecodeOutcome::Decoded) return started;

  const std::size_t rowBytes = std::size_t{header.width} * kBgraBytesPerPixel;
  if (header.interlaced) {
    BgraRaster raster;
    const DecodeOutcome read = readWholeRaster(structs, header, raster);
    if (read != DecodeOutcome::Decoded) return read;
    if (!sink.begin(sink.context, header.width, header.height)) return DecodeOutcome::OutOfMemory;
    for (png_uint_32 i = 0; i < header.height; ++i) sink.row(sink.context, i, raster.pixels.get() + rowBytes * i);
    return DecodeOutcome::Decoded;
  }

  std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[rowBytes == 0 ? 1 : rowBytes]);
  if (!row) return DecodeOutcome::OutOfMemory;
  if (!sink.begin(sink.context, header.width, header.height)) return DecodeOutcome::OutOfMemory;
  if (!readRows(structs.png(), header.colorType, header.height, row.get(), &sink)) return DecodeOutcome::Damaged;
  return DecodeOutcome::Decoded;
}

}  // namespace maskpair
