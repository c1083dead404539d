#pragma once
// Converting one PNG file of the current folder into its mask-pair bitmap, written
// under the same name with the extension "bmp" into the subfolder "out".

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmap/dib_image.h"
#include "convert/bitmap_output.h"
#include "convert/png_decoder.h"
#include "convert/png_diagnostics.h"
#include "platform/kept_output_folder.h"
#include "platform/output_namer.h"
#include "platform/written_file.h"

namespace maskpair {

enum class ConvertOutcome {
  Converted,           // out/<name>.bmp holds the mask pair
  NameTooLong,         // the name is longer than any folder entry (kMaxFileNameBytes of png_entries.h)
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
  OutFolderGone,       // "out" was removed while the bitmap was on its way to its name
};

// The mask pair of the PNG file that `input` reads, in `image`: the signature test
// over the bytes at hand when it is called (the first eight of the file, or all of a
// shorter one), decoding, and composition. Prints nothing; what libpng says goes
// into `libpngWords`. The bitmap is created as soon as the picture's size is known and each
// decoded row is composed straight into it; when decoding fails part way, what
// `image` holds is incomplete and must not be saved.
ConvertOutcome makeMaskPair(PngInput& input, DibImage& image, PngDiagnostics& libpngWords,
                            const DecodeLimits& limits = {});

// What a picture of width x height holds at its peak while it is converted, and so
// what it reserves: its file's window, what its decoder holds (decoderBytesFor), and
// its bitmap.
std::uint64_t bytesHeldFor(std::uint32_t width, std::uint32_t height, std::uint64_t decoderBytes);

// What convertPngFile did with one file.
struct Conversion {
  ConvertOutcome outcome = ConvertOutcome::Converted;  // how it ended, unless `saving`
  bool saving = false;  // the bitmap is on its way to its name, and `output` tells how that goes
  OutputTicket output = 0;
  PngDiagnostics libpngWords;  // what libpng said about the file
};

// Memory that a picture holds while it is converted, asked for once its size is known
// and before the bitmap is made: `reserve` may wait until it is there.
struct MemoryReservation {
  void (*reserve)(void* context, std::uint64_t bytes);
  void* context;
};

// A picture read, decoded and composed, its bitmap not yet saved.
struct DecodedPicture {
  ConvertOutcome outcome = ConvertOutcome::Converted;  // Converted: `image` holds the mask pair
  PngDiagnostics libpngWords;                          // what libpng said about the file
  std::string outputName;
  DibImage image;
  // Declared after the bitmap, so that a save still under way ends before the bitmap
  // it writes from is released.
  BitmapOutput output;
};

// A picture's turn to be written, where pictures are written one at a time in their
// order: `claim` gives the turn to the picture asking, when it has come and nobody
// writes, and tells whether it did.
struct WritingTurn {
  bool (*claim)(void* context);
  void* context;
};

// The first half of convertPngFile: reads, decodes and composes `fileName` into
// `picture`, whose bitmap may start on its way to its output in `out` (where that
// folder is there already) when it is large: at once, or where `turn` is given, once
// the turn is claimed (asked at each finished row until it is; the caller then holds
// it). Where `reservation` is given, the picture's memory is reserved through it
// before the bitmap is made.
void decodePngFile(const char* fileName, DecodedPicture& picture, KeptOutputFolder& out,
                   const DecodeLimits& limits = {}, const MemoryReservation* reservation = nullptr,
                   const WritingTurn* turn = nullptr);

// A picture's bitmap written whole but not yet under its name, or why it was not
// written: moved on to a namer in its turn, or dropped, leaving nothing.
struct SavedPicture {
  ConvertOutcome outcome = ConvertOutcome::Converted;  // Converted: `output` is the bitmap's file
  WrittenFile output;
  PngDiagnostics libpngWords;  // what libpng said about the file
};

// The second half: writes the bitmap of a picture that decodePngFile converted into
// `out` (made where missing); or tells why it was not.
SavedPicture saveDecodedPicture(DecodedPicture& picture, KeptOutputFolder& out);

// Hands the bitmap that `saved` holds on to its name in `namer`.
Conversion nameSavedPicture(SavedPicture&& saved, OutputNamer& namer);

// Converts `fileName`, a bare name in the current folder: reads it as the decoder asks
// for its bytes (through a window of at most kMaxFileWindowBytes), decodes and
// composes it and writes its bitmap into `out`, where it then takes its name on its
// way in `namer`. Prints nothing: what libpng said goes into the result. Everything the
// call takes is released before it returns, and the current folder is never changed.
Conversion convertPngFile(const char* fileName, OutputNamer& namer, KeptOutputFolder& out,
                          const DecodeLimits& limits = {});

// How `conversion` ended: once its bitmap has its name, when it was saving one.
// Waits for that; each conversion is finished once.
ConvertOutcome finishConversion(const Conversion& conversion, OutputNamer& namer);

// Whether finishConversion would return at once.
bool conversionFinished(const Conversion& conversion, const OutputNamer& namer);

}  // namespace maskpair
