// libFuzzer's own mutations, followed most of the time by repairing the CRC of
// every chunk. libpng stops at the first chunk whose CRC is wrong, and libpng is not
// instrumented, so without the repair almost no mutated input would get past the
// header and the fuzzer could not tell.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkFrameBytes = 12;  // length, type, CRC
constexpr unsigned kUnrepairedOneIn = 8;      // damaged CRCs stay covered too

std::uint32_t loadBe32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

void storeBe32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

void repairChunkCrcs(std::uint8_t* data, std::size_t size) {
  std::size_t at = kSignatureBytes;
  while (at + kChunkFrameBytes <= size) {
    const std::uint32_t length = loadBe32(data + at);
    if (length > size - at - kChunkFrameBytes) return;  // the last chunk is cut short
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), data + at + 4, static_cast<uInt>(4 + length));
    storeBe32(data + at + 8 + length, static_cast<std::uint32_t>(crc));
    at += kChunkFrameBytes + length;
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % kUnrepairedOneIn != 0) repairChunkCrcs(data, size);
  return size;
}
