#include "platform/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/address_sanitizer.h"

namespace maskpair {
namespace {

// From this size on a block gets a mapping of its own in huge pages where the kernel
// has them: a picture's bitmap is written once from end to end, and one fault per
// 2 MiB instead of per 4 KiB takes a good part of the time that writing costs.
// Under AddressSanitizer every block stays on the heap, where overruns are caught.
constexpr std::size_t kOwnMappingBytes = kUnderAddressSanitizer ? SIZE_MAX : std::size_t{4} << 20;

}  // namespace

void ZeroedMemoryRelease::operator()(void* block) const noexcept {
  if (systemHandle != 0) {
    ::munmap(block, systemHandle);
  } else {
    std::free(block);
  }
}

ZeroedMemory allocatePixels(const std::uint8_t* /*bitmapInfo*/, std::size_t bytes) noexcept {
  if (bytes >= kOwnMappingBytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return ZeroedMemory(nullptr, ZeroedMemoryRelease{});
    // Only advice: without huge pages the block is the same, in small pages.
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
    return ZeroedMemory(static_cast<std::uint8_t*>(block), ZeroedMemoryRelease{bytes});
  }
  return ZeroedMemory(static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

}  // namespace maskpair
