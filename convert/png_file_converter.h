#pragma once
// Converting one PNG file of the current folder into its mask-pair bitmap, written
// under the same name with the extension "bmp" into the subfolder "out".

#include <cstddef>
#include <cstdint>

#include "bitmap/dib_image.h"
#include "convert/png_decoder.h"
#include "convert/png_diagnostics.h"
#include "platform/console.h"

namespace maskpair {

enum class ConvertOutcome {
  Converted,           // out/<name>.bmp holds the mask pair
  NameTooLong,         // the name is longer than any folder entry (kMaxFileNameBytes)
  CannotOpen,          // the file could not be opened
  NotRegularFile,      // a FIFO, device or socket, turned away without being opened
  CannotRead,          // reading the file failed before the picture was whole
  NotAPngFile,         // the signature test failed (an empty file included)
  DecoderUnavailable,  // libpng's structures could not be made
  Damaged,             // libpng stopped with an error after the signature test
  TooLarge,            // the picture or its bitmap beyond the sizes the tool converts
  OutOfMemory,         // memory for decoding or for the bitmap could not be had
  CannotCreateOut,     // the folder "out" is missing and cannot be made
  CannotEnterOut,      // "out" is there but is not a folder that can be used
  CannotWrite,         // the bitmap could not be written whole; any older file is kept
};

// The longest bare name a folder can hold: 255 bytes on Linux; on Windows 255 UTF-16
// units, which the tool carries as UTF-8, at most three bytes a unit.
#ifdef _WIN32
inline constexpr std::size_t kMaxFileNameBytes = 3 * 255;
#else
inline constexpr std::size_t kMaxFileNameBytes = 255;
#endif

// The mask pair of the PNG file that `input` reads, in `image`: the signature test
// over the bytes at hand when it is called (the first eight of the file, or all of a
// shorter one), decoding, and composition. Prints nothing; what libpng says goes
// into `said`. The bitmap is created as soon as the picture's size is known and each
// decoded row is composed straight into it; when decoding fails part way, what
// `image` holds is incomplete and must not be saved.
ConvertOutcome makeMaskPair(PngInput& input, DibImage& image, PngDiagnostics& said,
                            const DecodeLimits& limits = {});

// The same for the PNG file image at data (size bytes), with libpng's words dropped.
ConvertOutcome makeMaskPair(const std::uint8_t* data, std::size_t size, DibImage& image,
                            const DecodeLimits& limits = {});

// Does the whole conversion of one file, as convertPngFile does, but prints nothing:
// the outcome says how it went, and `said` holds what libpng said. The file is read
// as the decoder asks for its bytes, through a window of at most kMaxFileWindowBytes.
ConvertOutcome convertPngFileQuietly(const char* fileName, PngDiagnostics& said,
                                     const DecodeLimits& limits = {});
// The same with libpng's words dropped.
ConvertOutcome convertPngFileQuietly(const char* fileName, const DecodeLimits& limits = {});

// Converts `fileName`, a bare name in the current folder, and tells the user what
// went wrong, if anything: the not-a-PNG message on standard output, every other
// failure as one line "<name>: <cause>" on standard error, after what libpng said
// about the file (see reportConvertOutcome). Everything the call takes is released on
// every path, and the current folder is never changed. Returns 0.
int convertPngFile(const char* fileName, Console& console);

// Tells the user what `outcome` means for `fileName`, as convertPngFile does. First,
// on standard error, what libpng said, each line naming the file: every kind of
// warning once, in the order they first came, with its count when it came more than
// once (kinds beyond the first eight together in one line), then libpng's error when
// the file is damaged or memory ran out; then the cause line or the not-a-PNG message.
void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, const PngDiagnostics& said,
                          Console& console);

}  // namespace maskpair
