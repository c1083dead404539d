// libFuzzer target: one conversion of a PNG file image held in memory, from the
// signature test to the finished mask-pair bitmap and its BMP headers.

#include <cstddef>
#include <cstdint>

#include "bitmap/dib_image.h"
#include "convert/png_file_converter.h"

namespace {

// Large enough for every PngSuite picture and then some, small enough that a
// picture and its bitmap stay well inside the fuzzer's memory limit.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  maskpair::DibImage image;
  const maskpair::ConvertOutcome outcome = maskpair::makeMaskPair(data, size, image, {kFuzzMaxPixels});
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
