#include "convert/bitmap_output.h"

#include <new>

namespace maskpair {

bool BitmapOutput::start(const DibImage& image, const char* fileName, const OutputFolder& folder) noexcept {
  if (!image.infoBlock || image.imageSize < kStreamedBytes) return false;
  // Starting the stream takes memory too; without it the bitmap is saved whole at the end.
  try {
    stream_ = folder.startStream(fileName);
  } catch (const std::bad_alloc&) {
    stream_.reset();
  }
  if (!stream_) return false;
  unwrittenEnd_ = kBmpHeaderBytes + static_cast<std::int64_t>(image.imageSize);
  return true;
}

void BitmapOutput::sendFinishedRowsFrom(const DibImage& image, std::int32_t row) noexcept {
  if (!streaming() || image.height == 0) return;
  const std::int64_t stride = dibRowStride(image.width, image.infoHeader.biBitCount);
  // Stretches start on a block boundary of the file, where the device writes whole
  // blocks; the bytes before it wait for the next stretch.
  constexpr std::int64_t kBlockBytes = 4096;
  const std::int64_t finalFrom = kBmpHeaderBytes + static_cast<std::int64_t>(row) * stride;
  const std::int64_t start = (finalFrom + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
  if (unwrittenEnd_ - start < kStretchBytes) return;
  const ByteSpan stretch{image.pixels + (start - kBmpHeaderBytes),
                         static_cast<std::size_t>(unwrittenEnd_ - start)};
  stream_->sendAt(static_cast<std::uint64_t>(start), stretch);
  unwrittenEnd_ = start;
}

WrittenFile BitmapOutput::finish(DibImage& image, const char* fileName, const OutputFolder& folder) {
  if (!image.infoBlock) return WrittenFile(FileWriteOutcome::WriteFailed);  // nothing to write
  const std::uint32_t arrayBytes = image.prepareFileHeaders();
  std::uint8_t headers[kBmpHeaderBytes];
  image.encodeHeaders(headers);
  if (streaming()) {
    const std::unique_ptr<OutputStream> stream = std::move(stream_);
    const auto rest = static_cast<std::size_t>(unwrittenEnd_ - kBmpHeaderBytes);
    // A stretch that could not be written fails the save as a plain write would.
    if (!stream->writeAt(kBmpHeaderBytes, {image.pixels, rest}) ||
        !stream->writeAt(0, {headers, kBmpHeaderBytes})) {
      return WrittenFile(FileWriteOutcome::WriteFailed);
    }
    return stream->finish(image.fileHeader.bfSize);
  }
  return folder.writeFile(fileName, {{headers, kBmpHeaderBytes}, {image.pixels, arrayBytes}});
}

}  // namespace maskpair
