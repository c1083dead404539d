#include "convert/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "convert/png_transformations.h"
#include "convert/size_limits.h"

namespace maskpair {
namespace {

// libpng's read function, with the PngInput as its I/O pointer: copies from the
// bytes at hand and has the input refilled when they run out. A request past the end
// of the input is a damaged (cut short) file, or one that could not be read:
// png_error reports it and unwinds to the decoder's recovery point. Holds nothing
// with a destructor, since png_error does not return.
void readFromMemory(png_structp png, png_bytep destination, png_size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  while (count > 0) {
    if (input->next == input->end &&
        (input->refill == nullptr || !input->refill(input->context, *input) || input->next == input->end)) {
      png_error(png, "Read past the end of the file");
    }
    const std::size_t step = std::min(count, static_cast<std::size_t>(input->end - input->next));
    std::memcpy(destination, input->next, step);
    input->next += step;
    destination += step;
    count -= step;
  }
}

// libpng's handlers, with the file's PngDiagnostics as their pointer: what libpng
// says is kept for the tool to tell under the file's name, and an allocation that
// fails is told apart from damage in the file.
[[noreturn]] void keepErrorAndUnwind(png_structp png, png_const_charp message) {
  static_cast<PngDiagnostics*>(png_get_error_ptr(png))->noteError(message);
  png_longjmp(png, 1);
}

void keepWarning(png_structp png, png_const_charp message) {
  static_cast<PngDiagnostics*>(png_get_error_ptr(png))->noteWarning(message);
}

png_voidp allocateForPng(png_structp png, png_alloc_size_t size) {
  void* block = std::malloc(size);  // NOLINT(cppcoreguidelines-no-malloc): libpng frees it with free
  if (block == nullptr) static_cast<PngDiagnostics*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}

void freeForPng(png_structp /*png*/, png_voidp block) {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): allocated by allocateForPng
}

// Owns libpng's read and info structures for one file.
class PngReadStructs {
 public:
  explicit PngReadStructs(PngDiagnostics& libpngWords) {
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &libpngWords, keepErrorAndUnwind, keepWarning,
                                    &libpngWords, allocateForPng, freeForPng);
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

// One pass of the picture as it is stored: its size and where its pixels lie. A
// picture without interlacing is stored as one pass, the picture itself.
struct StoredPass {
  png_uint_32 columns = 0;
  png_uint_32 rows = 0;
  RasterPlacement placement;
};

StoredPass storedPass(const PngHeader& header, int pass) {
  if (!header.interlaced) return {header.width, header.height, {}};
  return {PNG_PASS_COLS(header.width, pass),
          PNG_PASS_ROWS(header.height, pass),
          {static_cast<std::uint32_t>(PNG_PASS_START_COL(pass)), 1U << PNG_PASS_COL_SHIFT(pass),
           static_cast<std::uint32_t>(PNG_PASS_START_ROW(pass)), 1U << PNG_PASS_ROW_SHIFT(pass)}};
}

// readHeader and readRows are the only places that call into libpng's decoding. Each
// arms its own recovery point and holds only trivial locals, because libpng's error
// handler leaves by longjmp, which skips destructors.

bool readHeader(png_structp png, png_infop info, PngInput* input, PngHeader* header) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's error protocol
  png_set_read_fn(png, input, readFromMemory);
  // Every ancillary chunk but tRNS is skipped unread: none changes the pixels asked
  // for, and libpng would otherwise take and clear a buffer of whatever length a
  // chunk such as sPLT claims, up to 2 GiB for a file of a few bytes.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // The format's own bounds, so that the tool's size rules, applied after the header,
  // decide which sizes it converts; libpng's default of a million rows or columns
  // would call larger valid pictures damaged.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  *header = readHeaderAskingForBgra(png, info);
  return true;
}

// Reads the picture as it is stored, without libpng's interlace handling: row after
// row of each pass, every row handed on as soon as it is decoded, with its place.
bool readRows(png_structp png, const PngHeader* header, png_bytep row, const BgraRasterSink* sink) noexcept {
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's error protocol
  requestBgraFillerAndOrder(png, header->colorType);
  png_start_read_image(png);
  const int passes = header->interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const StoredPass stored = storedPass(*header, pass);
    // libpng leaves out a pass without columns, as well as one without rows.
    if (stored.columns == 0) continue;
    BgraRaster decoded{stored.columns, 1, row, stored.placement};
    for (png_uint_32 y = 0; y < stored.rows; ++y) {
      png_read_row(png, row, nullptr);
      decoded.placement.firstRow = stored.placement.firstRow + y * stored.placement.rowStep;
      sink->take(sink->context, decoded);
    }
  }
  return true;
}

}  // namespace

std::uint64_t decoderBytesFor(std::uint32_t width, std::uint64_t storedRowBytes, int bitDepth) {
  // libpng's row is made for the widest pixel its transformations may make on the
  // way: 32 bits from samples of up to 8, 64 from 16-bit samples, which some colour
  // types expand before they are stripped. It is of a width rounded up to 8, and the
  // row before it is kept as stored.
  const std::uint64_t widestPixelBytes = bitDepth > 8 ? 8 : 4;
  const std::uint64_t unfilteredRow =
      (std::uint64_t{width} + 7) / 8 * 8 * widestPixelBytes + 1 + widestPixelBytes + 48;
  const std::uint64_t previousRow = storedRowBytes + 1;
  // zlib's inflate state and its 32 KiB window, and libpng's structures.
  constexpr std::uint64_t kInflateAndStructs = std::uint64_t{64} * 1024;
  return std::uint64_t{width} * kBgraBytesPerPixel + unfilteredRow + previousRow + kInflateAndStructs;
}

bool passesPngSignatureTest(const std::uint8_t* start, std::size_t size) {
  return png_sig_cmp(start, 0, size) == 0;
}

DecodeOutcome decodePng(PngInput& input, const BgraRasterSink& sink, PngDiagnostics& libpngWords,
                        const DecodeLimits& limits) {
  PngReadStructs structs(libpngWords);
  if (!structs.valid()) return DecodeOutcome::DecoderUnavailable;
  // libpng calls want of memory an error like any other; the file is not to blame.
  const auto failed = [&libpngWords] {
    return libpngWords.outOfMemory ? DecodeOutcome::OutOfMemory : DecodeOutcome::Damaged;
  };
  PngHeader header;
  if (!readHeader(structs.png(), structs.info(), &input, &header)) return failed();

  const std::uint64_t pixelCount = std::uint64_t{header.width} * header.height;
  if (!fitsMaskPair(header.width, header.height) || pixelCount > limits.maxPixels) {
    return DecodeOutcome::TooLarge;
  }

  if (!sink.begin(sink.context, header.width, header.height,
                  decoderBytesFor(header.width, header.storedRowBytes, header.bitDepth)))
    return DecodeOutcome::OutOfMemory;
  // The widest row of any pass is a row of the picture.
  const std::size_t rowBytes = std::size_t{header.width} * kBgraBytesPerPixel;
  std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[rowBytes]);
  if (!row) return DecodeOutcome::OutOfMemory;
  if (!readRows(structs.png(), &header, row.get(), &sink)) return failed();
  return DecodeOutcome::Decoded;
}

}  // namespace maskpair
