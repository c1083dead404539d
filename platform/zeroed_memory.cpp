/*
 * Takes zero-filled blocks from the heap and frees heap blocks.
 */
#include "platform/zeroed_memory.h"

#include <cstdlib>

namespace maskpair {

void FreeDeleter::operator()(void* block) const noexcept { std::free(block); }

ZeroedMemory allocateZeroed(std::size_t bytes) noexcept {
  // For zero bytes calloc may return null, which would read as failure.
  return ZeroedMemory(static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

}  // namespace maskpair
