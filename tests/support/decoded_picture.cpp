/*
 * Feeds a PNG held in memory to decodePng and assembles the rows it delivers into one BGRA buffer.
 * The first sink callback sizes the buffer and a counter for each pixel, and the second copies
 * pixels to their places and counts them. After a successful decode the counts are checked. The
 * callbacks share one Gathering, reached through the sink's untyped context pointer.
 */
#include "tests/support/decoded_picture.h"

#include <algorithm>
#include <vector>

namespace maskpair::testing {
namespace {

struct Gathering {
  DecodedPicture* picture;
  std::vector<std::uint8_t> deliveries;  // per pixel: how often it was handed over
};

void noteFault(Gathering& g, const std::string& fault) {
  // The first fault stays, so later ones cannot hide where the trouble began.
  if (g.picture->fault.empty()) g.picture->fault = fault;
}

}  // namespace

DecodeOutcome decodeWholePicture(const Bytes& file, DecodedPicture& picture) {
  Gathering gathering{&picture, {}};
  const BgraRasterSink sink{
      [](void* context, std::uint32_t width, std::uint32_t height, std::uint64_t /*decoderBytes*/) {
        auto& g = *static_cast<Gathering*>(context);
        g.picture->width = width;
        g.picture->height = height;
        // Bytes that no row covers stay 0xCD, so a gap does not look like transparent black.
        g.picture->bgra.assign(std::size_t{width} * height * 4, 0xCD);
        g.deliveries.assign(std::size_t{width} * height, 0);
        return true;
      },
      [](void* context, const BgraRaster& row) noexcept {
        auto& g = *static_cast<Gathering*>(context);
        const RasterPlacement& at = row.placement;
        for (std::uint32_t y = 0; y < row.height; ++y) {
          for (std::uint32_t x = 0; x < row.width; ++x) {
            // Worked out in 64 bits so that a large step cannot wrap round to a column inside the
            // picture. First column 4 with step 8 puts x = 2 at column 20.
            const std::uint64_t column = at.firstColumn + std::uint64_t{x} * at.columnStep;
            const std::uint64_t line = at.firstRow + std::uint64_t{y} * at.rowStep;
            // Must come before the copy, which would otherwise write outside the buffer.
            if (column >= g.picture->width || line >= g.picture->height) {
              noteFault(g, "pixel (" + std::to_string(column) + ", " + std::to_string(line) + ") outside");
              continue;
            }
            const std::size_t at4 = (line * g.picture->width + column) * 4;
            const std::uint8_t* source = row.pixels + (std::size_t{y} * row.width + x) * 4;
            std::copy(source, source + 4, g.picture->bgra.begin() + static_cast<std::ptrdiff_t>(at4));
            ++g.deliveries[at4 / 4];
          }
        }
      },
      &gathering};
  PngDiagnostics libpngWords;
  PngInput input{file.data(), file.data() + file.size()};  // never read past its end
  const DecodeOutcome outcome = decodePng(input, sink, libpngWords);
  // A decode that fails may stop partway, so pixels still missing then are no fault.
  if (outcome == DecodeOutcome::Decoded) {
    const auto wrong = std::find_if(gathering.deliveries.begin(), gathering.deliveries.end(),
                                    [](std::uint8_t n) { return n != 1; });
    if (wrong != gathering.deliveries.end()) {
      const std::size_t pixel = static_cast<std::size_t>(wrong - gathering.deliveries.begin());
      noteFault(gathering, "pixel " + std::to_string(pixel % picture.width) + ", " +
                               std::to_string(pixel / picture.width) + " handed over " +
                               std::to_string(*wrong) + " times");
    }
  }
  return outcome;
}

}  // namespace maskpair::testing
