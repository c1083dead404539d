#include "convert/png_file_converter.h"

#include <png.h>

#include <cstring>
#include <string>

#include "bitmap/dib_image.h"
#include "convert/compose_mask_pair.h"
#include "convert/output_name.h"
#include "convert/size_limits.h"
#include "messages/messages.h"
#include "platform/file_input.h"
#include "platform/output_folder.h"

namespace maskpair {
namespace {

constexpr char kOutFolder[] = "out";

ConvertOutcome fromReadOutcome(FileReadOutcome outcome) {
  switch (outcome) {
    case FileReadOutcome::Read: return ConvertOutcome::Converted;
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

}  // namespace

ConvertOutcome makeMaskPair(const std::uint8_t* data, std::size_t size, DibImage& image,
                            const DecodeLimits& limits) {
  if (png_sig_cmp(data, 0, size) != 0) return ConvertOutcome::NotAPngFile;

  // Each decoded row is composed straight into its bitmap row, so the picture never
  // needs a raster of its own (an interlaced one excepted, see decodePngRows).
  struct Target {
    DibImage* image;
    std::uint8_t* lastRow;  // the memory row of the picture's top row
    std::size_t stride;
    std::uint32_t width;
  } target{&image, nullptr, 0, 0};
  const DecodedRowSink sink{
      [](void* context, std::uint32_t width, std::uint32_t height) {
        auto& t = *static_cast<Target*>(context);
        // Sizes were checked while decoding, so only memory can fail here.
        if (t.image->create(static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(height),
                            kMaskPairBitCount) == 0) {
          return false;
        }
        t.stride = static_cast<std::size_t>(dibRowStride(t.image->width, t.image->infoHeader.biBitCount));
        t.lastRow = height == 0 ? t.image->pixels : t.image->pixels + t.stride * (height - 1);
        t.width = width;
        return true;
      },
      [](void* context, std::uint32_t index, const std::uint8_t* bgra) noexcept {
        auto& t = *static_cast<Target*>(context);
        // Bottom-up: source row i is memory row height - 1 - i.
        composeMaskPairRow(bgra, t.width, t.lastRow - t.stride * index);
      },
      &target};
  const DecodeOutcome decoded = decodePngRows(data, size, sink, limits);
  if (decoded != DecodeOutcome::Decoded) return fromDecodeOutcome(decoded);
  return ConvertOutcome::Converted;
}

ConvertOutcome convertPngFileQuietly(const char* fileName, const DecodeLimits& limits) {
  // No folder entry holds a longer name, so it can only come from a caller; refusing
  // it is better than cutting it to some other file's name.
  if (std::strlen(fileName) > kMaxFileNameBytes) return ConvertOutcome::NameTooLong;

  DibImage image;
  {
    FileImage file;
    const FileReadOutcome read = readWholeFile(fileName, file);
    if (read != FileReadOutcome::Read) return fromReadOutcome(read);
    const ConvertOutcome made = makeMaskPair(file.bytes.get(), file.size, image, limits);
    if (made != ConvertOutcome::Converted) return made;
  }  // the file image is given back as soon as the bitmap holds the picture

  const std::string outputName = makeOutputName(fileName);
  const OutputFolder out(kOutFolder);
  if (out.outcome() == OutputFolderOutcome::CannotCreate) return ConvertOutcome::CannotCreateOut;
  if (out.outcome() == OutputFolderOutcome::CannotEnter) return ConvertOutcome::CannotEnterOut;
  if (image.save(outputName.c_str(), out) != FileWriteOutcome::Written) {
    return ConvertOutcome::CannotWrite;
  }
  return ConvertOutcome::Converted;
}

int convertPngFile(const char* fileName, Console& console) {
  const ConvertOutcome outcome = convertPngFileQuietly(fileName);
  if (outcome == ConvertOutcome::NotAPngFile) {
    console.writeOut({sjisText(messages::kNotAPngFile)});
  } else if (outcome != ConvertOutcome::Converted) {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(causeText(outcome))});
  }
  return 0;
}

}  // namespace maskpair
