#pragma once
// Converting one PNG file of the current folder into its mask-pair bitmap, written
// under the same name with the extension "bmp" into the subfolder "out".

#include <cstddef>
#include <cstdint>

#include "bitmap/dib_image.h"
#include "convert/png_decoder.h"
#include "platform/console.h"

namespace maskpair {

enum class ConvertOutcome {
  Converted,           // out/<name>.bmp holds the mask pair
  NameTooLong,         // the name is longer than any folder entry (kMaxFileNameBytes)
  CannotOpen,          // the file could not be opened
  NotRegularFile,      // a FIFO, device or socket, which could block the batch
  CannotRead,          // the file could not be measured or read whole
  NotAPngFile,         // the signature test failed (an empty file included)
  DecoderUnavailable,  // libpng's structures could not be made
  Damaged,             // libpng stopped with an error after the signature test
  TooLarge,            // raster or bitmap beyond the sizes the tool converts
  OutOfMemory,         // the raster or the bitmap could not be had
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

// The mask pair of the PNG file image at data (size bytes) in `image`: the signature
// test, decoding, and composition. Prints nothing but libpng's own diagnostics.
// The bitmap is created as soon as the picture's size is known and filled while
// the picture is decoded; when decoding fails part way, what `image` holds is
// incomplete and must not be saved.
ConvertOutcome makeMaskPair(const std::uint8_t* data, std::size_t size, DibImage& image,
                            const DecodeLimits& limits = {});

// Does the whole conversion of one file, as convertPngFile does, but prints nothing:
// the outcome says how it went.
ConvertOutcome convertPngFileQuietly(const char* fileName, const DecodeLimits& limits = {});

// Converts `fileName`, a bare name in the current folder, and tells the user what
// went wrong, if anything: the not-a-PNG message on standard output, every other
// failure as one line "<name>: <cause>" on standard error. Everything the call takes
// is released on every path, and the current folder is never changed. Returns 0.
int convertPngFile(const char* fileName, Console& console);

// Tells the user what `outcome` means for `fileName`, as convertPngFile does.
void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, Console& console);

}  // namespace maskpair
