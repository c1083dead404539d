// libFuzzer target: one conversion of a PNG file held in memory, from the signature
// test to the finished mask-pair bitmap and its BMP headers. The bytes reach the
// decoder as a file's do, a window at a time: its first eight bytes, then windows of
// seven, a size that no chunk boundary keeps to.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bitmap/dib_image.h"
#include "convert/png_file_converter.h"

namespace {

// Large enough for every PngSuite picture and then some, small enough that a
// picture and its bitmap stay well inside the fuzzer's memory limit.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 20;
constexpr std::size_t kWindowBytes = 7;

struct Windows {
  const std::uint8_t* next;
  const std::uint8_t* end;
};

bool nextWindow(void* context, maskpair::PngInput& input) noexcept {
  auto& windows = *static_cast<Windows*>(context);
  if (windows.next == windows.end) return false;
  input.next = windows.next;
  windows.next += std::min<std::size_t>(kWindowBytes, static_cast<std::size_t>(windows.end - windows.next));
  input.end = windows.next;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const start = data + std::min(size, maskpair::kPngSignatureBytes);
  Windows windows{start, data + size};
  maskpair::PngInput input{data, start, nextWindow, &windows};
  maskpair::PngDiagnostics libpngWords;
  maskpair::DibImage image;
  const maskpair::ConvertOutcome outcome =
      maskpair::makeMaskPair(input, image, libpngWords, {kFuzzMaxPixels});
  if (outcome != maskpair::ConvertOutcome::Converted) return 0;

  std::uint8_t headers[maskpair::kBmpHeaderBytes + 4 * 256];
  image.encodeHeaders(headers);
  // The pixel bytes that save would write, as many as the info header's width, bit
  // count and height make, are each read once, so that the sanitizers catch a bitmap
  // whose memory is smaller than its header says.
  const std::int64_t pixelBytes =
      maskpair::dibRowStride(image.infoHeader.biWidth, image.infoHeader.biBitCount) *
      image.infoHeader.biHeight;
  std::uint8_t sum = 0;
  for (std::int64_t i = 0; i < pixelBytes; ++i) sum = static_cast<std::uint8_t>(sum + image.pixels[i]);
  volatile std::uint8_t sink = sum;
  (void)sink;
  return 0;
}
