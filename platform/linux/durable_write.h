#pragma once
// Writing a file's bytes so that a name given to the file afterwards survives a
// crash only together with them. The writing and the waiting are apart, so that the
// device can take one file while the next is being made.

#include <cstdint>
#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// How a file system makes a new file's bytes safe for a rename that follows.
enum class Durability {
  DeviceWrite,  // once they are on the device (ext4, XFS): sync_file_range
  DataSync,     // only through fdatasync (btrfs and any other)
};

Durability durabilityOf(int fd) noexcept;

// Writes the parts, in order, to the new file `fd`. The pieces of a large file are
// sent to the device as soon as each is in the page cache, so that the device works
// while the rest is copied. False on any write error.
bool writeSendingLargePieces(int fd, std::initializer_list<ByteSpan> parts, Durability durability) noexcept;

// Writes `bytes` at `offset` of `fd` and sends them to the device without waiting.
bool writeAtSending(int fd, std::uint64_t offset, ByteSpan bytes, Durability durability) noexcept;

// Sends what has been written of `fd` to the device without waiting for it.
void startSendingToDevice(int fd, Durability durability) noexcept;

// Returns once the bytes written to `fd` are on the disk in the sense that matters
// for a rename that follows: after a crash, a name committed later can only lead to
// all of them. False on a write error that the disk reports only now.
bool waitUntilDurable(int fd, Durability durability) noexcept;

}  // namespace maskpair
