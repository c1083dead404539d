#include "convert/png_file_converter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "bitmap/dib_image.h"
#include "convert/compose_mask_pair.h"
#include "convert/output_name.h"
#include "convert/size_limits.h"
#include "platform/file_window.h"
#include "platform/kept_output_folder.h"
#include "platform/output_folder.h"
#include "platform/png_entries.h"

namespace maskpair {
namespace {

ConvertOutcome fromReadOutcome(FileReadOutcome outcome) {
  switch (outcome) {
    case FileReadOutcome::Opened: return ConvertOutcome::Converted;
    case FileReadOutcome::CannotOpen: return ConvertOutcome::CannotOpen;
    case FileReadOutcome::NotRegular: return ConvertOutcome::NotRegularFile;
    case FileReadOutcome::CannotRead: return ConvertOutcome::CannotRead;
    case FileReadOutcome::OutOfMemory: return ConvertOutcome::OutOfMemory;
  }
  return ConvertOutcome::CannotRead;
}

ConvertOutcome fromDecodeOutcome(DecodeOutcome outcome) {
  switch (outcome) {
    case DecodeOutcome::Decoded: return ConvertOutcome::Converted;
    case DecodeOutcome::DecoderUnavailable: return ConvertOutcome::DecoderUnavailable;
    case DecodeOutcome::Damaged: return ConvertOutcome::Damaged;
    case DecodeOutcome::TooLarge: return ConvertOutcome::TooLarge;
    case DecodeOutcome::OutOfMemory: return ConvertOutcome::OutOfMemory;
  }
  return ConvertOutcome::Damaged;
}

// Where the decoded rows go: the bitmap, and the output it may be saved to while it
// is filled.
struct MaskPairTarget {
  DibImage& image;
  BitmapOutput& output;
  const char* outputName = nullptr;  // null: no saving while decoding
  KeptOutputFolder* kept = nullptr;  // where it is saved
  std::shared_ptr<const OutputFolder> out;
  bool saveTried = false;
  const MemoryReservation* reservation = nullptr;  // null: nothing to reserve
  const WritingTurn* turn = nullptr;               // null: saved while decoding at once
};

// The decoder's sink, with the target as its context.
bool createMaskPairImage(void* context, std::uint32_t width, std::uint32_t height,
                         std::uint64_t decoderBytes) {
  auto* target = static_cast<MaskPairTarget*>(context);
  if (target->reservation != nullptr) {
    target->reservation->reserve(target->reservation->context, bytesHeldFor(width, height, decoderBytes));
  }
  // Sizes were checked while decoding, so only memory can fail here.
  return target->image.create(static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(height),
                              kMaskPairBitCount) != 0;
}

// The picture's last row from the top whose pixels are all in once `row` is: its own
// row for a picture stored row by row; in the last pass of an interlaced picture,
// which holds the odd rows whole, also the even row below it, the earlier passes
// having filled that; -1 before that pass.
std::int64_t lastFinishedRow(const BgraRaster& row, std::uint32_t height) {
  const RasterPlacement& at = row.placement;
  if (at.rowStep == 1) return at.firstRow;
  if (at.rowStep == 2 && at.columnStep == 1 && at.firstRow % 2 == 1) {
    return std::min<std::int64_t>(std::int64_t{at.firstRow} + 1, std::int64_t{height} - 1);
  }
  return -1;
}

// The bitmap is bottom-up, so the picture's top rows finish its end first. A large
// one is saved while it is decoded, into an "out" that is already there, so that a
// picture that fails to decode leaves nothing behind that the user could see.
void composeDecodedRow(void* context, const BgraRaster& row) noexcept {
  auto* target = static_cast<MaskPairTarget*>(context);
  DibImage& image = target->image;
  composeMaskPair(row, image);
  if (target->outputName == nullptr) return;
  const std::int64_t finished = lastFinishedRow(row, static_cast<std::uint32_t>(image.height));
  if (finished < 0) return;
  if (!target->saveTried) {
    // A smaller bitmap is written whole when it is done.
    if (image.imageSize < BitmapOutput::kStreamedBytes) {
      target->saveTried = true;
      return;
    }
    // Before its turn, the rows finished so far wait for it, and go out at once then.
    if (target->turn != nullptr && !target->turn->claim(target->turn->context)) return;
    target->saveTried = true;
    try {
      target->out = target->kept->folder(MissingFolder::Refuse);
    } catch (const std::bad_alloc&) {
      return;  // saved whole at the end, or found out of memory there
    }
    target->output.start(image, target->outputName, *target->out);
  }
  target->output.sendFinishedRowsFrom(image, image.height - 1 - static_cast<std::int32_t>(finished));
}

// The decoder's input from a file: each refill is the file's next window.
bool refillFromFile(void* window, PngInput& input) noexcept {
  auto& file = *static_cast<FileWindow*>(window);
  if (!file.fillWhole()) return false;
  input.next = file.begin();
  input.end = file.end();
  return true;
}

}  // namespace

std::uint64_t bytesHeldFor(std::uint32_t width, std::uint32_t height, std::uint64_t decoderBytes) {
  return kMaxFileWindowBytes + decoderBytes + kBmpHeaderBytes +
         static_cast<std::uint64_t>(dibRowStride(std::int64_t{2} * width, kMaskPairBitCount)) * height;
}

namespace {

// makeMaskPair, with the bitmap saved as `outputName` while it is decoded where it
// is large (or never, for null) and `turn` allows, and its memory reserved first
// where `reservation` asks.
ConvertOutcome makeMaskPairSaving(PngInput& input, DibImage& image, BitmapOutput& output,
                                  const char* outputName, KeptOutputFolder* out, PngDiagnostics& libpngWords,
                                  const DecodeLimits& limits, const MemoryReservation* reservation,
                                  const WritingTurn* turn) {
  if (!passesPngSignatureTest(input.next, static_cast<std::size_t>(input.end - input.next))) {
    return ConvertOutcome::NotAPngFile;
  }

  // Each decoded row is composed straight into its places in the bitmap, so the
  // picture never needs a raster of its own.
  MaskPairTarget target{image, output, outputName, out, nullptr, false, reservation, turn};
  const BgraRasterSink sink{createMaskPairImage, composeDecodedRow, &target};
  const DecodeOutcome decoded = decodePng(input, sink, libpngWords, limits);
  if (decoded != DecodeOutcome::Decoded) return fromDecodeOutcome(decoded);
  return ConvertOutcome::Converted;
}

Conversion ended(ConvertOutcome outcome, const PngDiagnostics& libpngWords = {}) {
  return {outcome, false, 0, libpngWords};
}

}  // namespace

ConvertOutcome makeMaskPair(PngInput& input, DibImage& image, PngDiagnostics& libpngWords,
                            const DecodeLimits& limits) {
  BitmapOutput unsaved;
  return makeMaskPairSaving(input, image, unsaved, nullptr, nullptr, libpngWords, limits, nullptr, nullptr);
}

void decodePngFile(const char* fileName, DecodedPicture& picture, KeptOutputFolder& out,
                   const DecodeLimits& limits, const MemoryReservation* reservation,
                   const WritingTurn* turn) {
  // No folder entry holds a longer name, so it can only come from a caller; refusing
  // it is better than cutting it to some other file's name.
  if (std::strlen(fileName) > kMaxFileNameBytes) {
    picture.outcome = ConvertOutcome::NameTooLong;
    return;
  }
  try {
    picture.outputName = makeOutputName(fileName);
  } catch (const std::bad_alloc&) {
    picture.outcome = ConvertOutcome::OutOfMemory;
    return;
  }
  FileWindow file;
  const FileReadOutcome opened = file.open(fileName);
  if (opened != FileReadOutcome::Opened) {
    picture.outcome = fromReadOutcome(opened);
    return;
  }
  // The signature decides before more of a large file is read, so that one that is
  // not a PNG file costs no more than its first bytes; the decoder then reads the
  // rest as it needs it, and nothing after the image data. A small file is read in
  // one go.
  file.fillFirst(kPngSignatureBytes);
  if (file.failed()) {
    picture.outcome = ConvertOutcome::CannotRead;
    return;
  }
  PngInput input{file.begin(), file.end(), refillFromFile, &file};
  const ConvertOutcome made =
      makeMaskPairSaving(input, picture.image, picture.output, picture.outputName.c_str(), &out,
                         picture.libpngWords, limits, reservation, turn);
  // A file that could not be read is not to be called damaged.
  picture.outcome = made != ConvertOutcome::Converted && file.failed() ? ConvertOutcome::CannotRead : made;
}  // the file is closed and its window given back as soon as the bitmap holds the picture

SavedPicture saveDecodedPicture(DecodedPicture& picture, KeptOutputFolder& out) {
  SavedPicture saved;
  saved.libpngWords = picture.libpngWords;
  saved.outcome = picture.outcome;
  if (saved.outcome != ConvertOutcome::Converted) return saved;
  // A folder removed since it was opened ("rm -r out" during the batch) is made
  // again, once, for a bitmap still in memory; a streamed one went with it, and its
  // file is converted again.
  for (bool again = true;; again = false) {
    const bool streamed = picture.output.streaming();
    const std::shared_ptr<const OutputFolder> folder = out.folder();
    if (folder->outcome() == OutputFolderOutcome::CannotCreate) {
      saved.outcome = ConvertOutcome::CannotCreateOut;
    } else if (folder->outcome() == OutputFolderOutcome::CannotEnter) {
      saved.outcome = ConvertOutcome::CannotEnterOut;
    } else {
      saved.output = picture.output.finish(picture.image, picture.outputName.c_str(), *folder);
      if (!saved.output.written() && saved.output.failure() == FileWriteOutcome::FolderGone) {
        out.forget(folder.get());
        if (again && !streamed) continue;
      }
    }
    return saved;
  }
}

Conversion nameSavedPicture(SavedPicture&& saved, OutputNamer& namer) {
  if (saved.outcome != ConvertOutcome::Converted) return ended(saved.outcome, saved.libpngWords);
  return {ConvertOutcome::Converted, true, namer.name(std::move(saved.output)), saved.libpngWords};
}

Conversion convertPngFile(const char* fileName, OutputNamer& namer, KeptOutputFolder& out,
                          const DecodeLimits& limits) {
  DecodedPicture picture;
  decodePngFile(fileName, picture, out, limits, nullptr);
  return nameSavedPicture(saveDecodedPicture(picture, out), namer);
}

ConvertOutcome finishConversion(const Conversion& conversion, OutputNamer& namer) {
  if (!conversion.saving) return conversion.outcome;
  switch (namer.finish(conversion.output)) {
    case FileWriteOutcome::Written: return ConvertOutcome::Converted;
    case FileWriteOutcome::FolderGone: return ConvertOutcome::OutFolderGone;
    case FileWriteOutcome::CannotCreate:
    case FileWriteOutcome::WriteFailed: break;
  }
  return ConvertOutcome::CannotWrite;
}

bool conversionFinished(const Conversion& conversion, const OutputNamer& namer) {
  return !conversion.saving || namer.finished(conversion.output);
}

}  // namespace maskpair
