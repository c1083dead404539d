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

constexpr std::uintptr_t kPageBytes = 4096;

}  // namespace

void ZeroedMemoryRelease::operator()(void* block) const noexcept {
  if (systemHandle != 0) {
    // The mapping starts at the page boundary before the block.
    const std::uintptr_t lead = reinterpret_cast<std::uintptr_t>(block) % kPageBytes;
    ::munmap(static_cast<std::uint8_t*>(block) - lead, systemHandle);
  } else {
    std::free(block);
  }
}

ZeroedMemory allocatePixels(const std::uint8_t* /*bitmapInfo*/, std::size_t bytes,
                            std::size_t fileOffset) noexcept {
  if (bytes >= kOwnMappingBytes) {
    const std::size_t lead = fileOffset % kPageBytes;
    const std::size_t length = lead + bytes;
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return ZeroedMemory(nullptr, ZeroedMemoryRelease{});
    // Only advice: without huge pages the block is the same, in small pages.
    (void)::madvise(mapping, length, MADV_HUGEPAGE);
    return ZeroedMemory(static_cast<std::uint8_t*>(mapping) + lead, ZeroedMemoryRelease{length});
  }
  return ZeroedMemory(static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

}  // namespace maskpair
