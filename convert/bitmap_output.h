#pragma once
// Saving a bitmap as its BMP file: whole once it is made, or, for a large one, in
// stretches while it is still being filled.

#include <cstdint>
#include <memory>

#include "bitmap/dib_image.h"
#include "platform/output_folder.h"
#include "platform/output_stream.h"
#include "platform/written_file.h"

namespace maskpair {

class BitmapOutput {
 public:
  // From this size on a bitmap goes to the device in stretches while it is filled.
  static constexpr std::int64_t kStretchBytes = std::int64_t{4} << 20;
  static constexpr std::int64_t kStreamedBytes = 2 * kStretchBytes;

  BitmapOutput() = default;
  BitmapOutput(const BitmapOutput&) = delete;
  BitmapOutput& operator=(const BitmapOutput&) = delete;

  // Starts saving `image` (made, its pixel memory filled from the picture's top row
  // down) as fileName in `folder` where it is large enough, so that the device takes
  // the finished end of the file while the rest is made. False when the file cannot
  // be started so, or need not be: finish then writes it whole as usual.
  bool start(const DibImage& image, const char* fileName, const OutputFolder& folder) noexcept;
  bool streaming() const { return stream_ != nullptr; }

  // Memory rows `row` and up of `image` (the picture's rows above it) hold their
  // final pixels: whatever of them is not yet written goes out, in stretches of at
  // least kStretchBytes, each starting on a block boundary of the file.
  void sendFinishedRowsFrom(const DibImage& image, std::int32_t row) noexcept;

  // Writes `image` as the BMP file fileName in `folder`: file header, info header,
  // pixel memory, either whole or not at all (the rest of it, once started), to take
  // its name through a namer. The bitmap may be released as soon as this returns.
  WrittenFile finish(DibImage& image, const char* fileName, const OutputFolder& folder);

 private:
  std::unique_ptr<OutputStream> stream_;
  std::int64_t unwrittenEnd_ = 0;  // file bytes from here on are written
};

}  // namespace maskpair
