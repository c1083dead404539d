#include "convert/png_file_converter.h"

#include <cstring>
#include <string>

#include "bitmap/dib_image.h"
#include "convert/compose_mask_pair.h"
#include "convert/output_name.h"
#include "convert/size_limits.h"
#include "messages/messages.h"
#include "platform/file_window.h"
#include "platform/output_folder.h"

namespace maskpair {
namespace {

constexpr char kOutFolder[] = "out";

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

std::string_view causeText(ConvertOutcome outcome) {
  namespace cause = messages::cause;
  switch (outcome) {
    case ConvertOutcome::NameTooLong: return cause::kNameTooLong;
    case ConvertOutcome::CannotOpen: return cause::kCannotOpen;
    case ConvertOutcome::NotRegularFile: return cause::kNotRegularFile;
    case ConvertOutcome::CannotRead: return cause::kCannotRead;
    case ConvertOutcome::Damaged: return cause::kDamaged;
    case ConvertOutcome::TooLarge: return cause::kTooLarge;
    // libpng makes its structures from the heap alone.
    case ConvertOutcome::DecoderUnavailable:
    case ConvertOutcome::OutOfMemory: return cause::kOutOfMemory;
    case ConvertOutcome::CannotCreateOut: return cause::kCannotCreateOut;
    case ConvertOutcome::CannotEnterOut: return cause::kCannotEnterOut;
    case ConvertOutcome::CannotWrite: return cause::kCannotWrite;
    case ConvertOutcome::Converted:
    case ConvertOutcome::NotAPngFile: break;
  }
  return {};
}

// The decoder's sink, with the image as its context.
bool createMaskPairImage(void* image, std::uint32_t width, std::uint32_t height) {
  // Sizes were checked while decoding, so only memory can fail here.
  return static_cast<DibImage*>(image)->create(static_cast<std::int32_t>(2 * width),
                                               static_cast<std::int32_t>(height), kMaskPairBitCount) != 0;
}

void composeDecodedRow(void* image, const BgraRaster& row) noexcept {
  composeMaskPair(row, *static_cast<DibImage*>(image));
}

// The decoder's input from a file: each refill is the file's next window.
bool refillFromFile(void* window, PngInput& input) noexcept {
  auto& file = *static_cast<FileWindow*>(window);
  if (!file.fillWhole()) return false;
  input.next = file.begin();
  input.end = file.end();
  return true;
}

void reportLibpngWords(const char* fileName, const PngDiagnostics& said, bool withError, Console& console) {
  namespace m = messages;
  const auto countLine = [&](TextPiece text, std::uint64_t count) {
    const std::string digits = std::to_string(count);
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngWarning), text,
                      sjisText(m::kCountBefore), sjisText(digits), sjisText(m::kCountAfter)});
  };
  for (std::size_t i = 0; i < said.warningKinds; ++i) {
    const PngDiagnostics::Warning& warning = said.warnings[i];
    if (warning.count > 1) {
      countLine(verbatimText(warning.text), warning.count);
    } else {
      console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngWarning),
                        verbatimText(warning.text), sjisText(m::kLineEnd)});
    }
  }
  if (said.otherWarnings != 0) countLine(sjisText(m::kOtherWarnings), said.otherWarnings);
  if (withError && said.error[0] != '\0') {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngError),
                      verbatimText(said.error), sjisText(m::kLineEnd)});
  }
}

}  // namespace

ConvertOutcome makeMaskPair(PngInput& input, DibImage& image, PngDiagnostics& said,
                            const DecodeLimits& limits) {
  if (!passesPngSignatureTest(input.next, static_cast<std::size_t>(input.end - input.next))) {
    return ConvertOutcome::NotAPngFile;
  }

  // Each decoded row is composed straight into its places in the bitmap, so the
  // picture never needs a raster of its own.
  const BgraRasterSink sink{createMaskPairImage, composeDecodedRow, &image};
  const DecodeOutcome decoded = decodePng(input, sink, said, limits);
  if (decoded != DecodeOutcome::Decoded) return fromDecodeOutcome(decoded);
  return ConvertOutcome::Converted;
}

ConvertOutcome makeMaskPair(const std::uint8_t* data, std::size_t size, DibImage& image,
                            const DecodeLimits& limits) {
  PngInput input{data, data + size};
  PngDiagnostics said;
  return makeMaskPair(input, image, said, limits);
}

ConvertOutcome convertPngFileQuietly(const char* fileName, PngDiagnostics& said, const DecodeLimits& limits) {
  // No folder entry holds a longer name, so it can only come from a caller; refusing
  // it is better than cutting it to some other file's name.
  if (std::strlen(fileName) > kMaxFileNameBytes) return ConvertOutcome::NameTooLong;

  DibImage image;
  {
    FileWindow file;
    const FileReadOutcome opened = file.open(fileName);
    if (opened != FileReadOutcome::Opened) return fromReadOutcome(opened);
    // The signature decides before more is read, so that a large file that is not a
    // PNG file costs no more than its first bytes; the decoder then reads the rest as
    // it needs it, and nothing after the image data.
    file.fill(kPngSignatureBytes);
    if (file.failed()) return ConvertOutcome::CannotRead;
    PngInput input{file.begin(), file.end(), refillFromFile, &file};
    const ConvertOutcome made = makeMaskPair(input, image, said, limits);
    // A file that could not be read is not to be called damaged.
    if (made != ConvertOutcome::Converted) return file.failed() ? ConvertOutcome::CannotRead : made;
  }  // the file is closed and its window given back as soon as the bitmap holds the picture

  const std::string outputName = makeOutputName(fileName);
  const OutputFolder out(kOutFolder);
  if (out.outcome() == OutputFolderOutcome::CannotCreate) return ConvertOutcome::CannotCreateOut;
  if (out.outcome() == OutputFolderOutcome::CannotEnter) return ConvertOutcome::CannotEnterOut;
  if (image.save(outputName.c_str(), out) != FileWriteOutcome::Written) {
    return ConvertOutcome::CannotWrite;
  }
  return ConvertOutcome::Converted;
}

ConvertOutcome convertPngFileQuietly(const char* fileName, const DecodeLimits& limits) {
  PngDiagnostics said;
  return convertPngFileQuietly(fileName, said, limits);
}

int convertPngFile(const char* fileName, Console& console) {
  PngDiagnostics said;
  const ConvertOutcome outcome = convertPngFileQuietly(fileName, said);
  reportConvertOutcome(fileName, outcome, said, console);
  return 0;
}

void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, const PngDiagnostics& said,
                          Console& console) {
  // libpng's error says what the damage is, or where memory ran out; after a failed
  // read it only repeats that the input ended.
  const bool withError = outcome == ConvertOutcome::Damaged || outcome == ConvertOutcome::OutOfMemory;
  reportLibpngWords(fileName, said, withError, console);
  if (outcome == ConvertOutcome::NotAPngFile) {
    console.writeOut({sjisText(messages::kNotAPngFile)});
  } else if (outcome != ConvertOutcome::Converted) {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(causeText(outcome))});
  }
}

}  // namespace maskpair
