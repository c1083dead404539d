#include "convert/compose_mask_pair.h"

namespace maskpair {

void composeMaskPairRow(const std::uint8_t* source, std::uint32_t width, std::uint8_t* destination) {
  std::uint8_t* colour = destination;
  std::uint8_t* mask = destination + 3 * static_cast<std::size_t>(width);
  for (std::uint32_t j = 0; j < width; ++j, source += kBgraBytesPerPixel, colour += 3, mask += 3) {
    const std::uint8_t alpha = source[3];
    const auto maskValue = static_cast<std::uint8_t>(255 - alpha);
    mask[0] = maskValue;
    mask[1] = maskValue;
    mask[2] = maskValue;
    if (alpha == 0) {
      colour[0] = kKeyBlue;
      colour[1] = kKeyGreen;
      colour[2] = kKeyRed;
    } else {
      colour[0] = source[0];
      colour[1] = source[1];
      colour[2] = source[2];
    }
  }
}

void composeMaskPair(const BgraRaster& raster, DibImage& image) {
  if (image.pixels == nullptr || !raster.pixels) return;
  const auto stride = static_cast<std::size_t>(dibRowStride(image.width, image.infoHeader.biBitCount));
  const auto rows = static_cast<std::uint32_t>(image.height);
  const std::uint8_t* source = raster.pixels.get();
  for (std::uint32_t i = 0; i < rows && i < raster.height; ++i) {
    std::uint8_t* destination = image.pixels + stride * (rows - 1 - i);
    composeMaskPairRow(source, raster.width, destination);
    source += static_cast<std::size_t>(raster.width) * kBgraBytesPerPixel;
  }
}

}  // namespace maskpair
