#pragma once
// Reading one input file from its start, as the decoder asks for its bytes.

#include <cstddef>
#include <cstdint>

namespace maskpair {

enum class FileReadOutcome {
  Opened,       // the file is open at its start
  CannotOpen,   // missing, no permission, a dangling link
  NotRegular,   // a folder, FIFO, device or socket, turned away without being opened
  CannotRead,   // it was opened, but the system could not tell what it is
  OutOfMemory,  // no buffer to read it through could be had
};

// One regular file open for reading; closed when the object ends.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `name` (a bare name in the current folder, symbolic links followed) when it
  // is a regular file; a name holding a path separator is no name of the folder and
  // CannotOpen. Anything else is turned away from what the system says of the
  // name alone, since opening a FIFO or a device can itself act on it (a FIFO's
  // writer is let go); what is opened is looked at once more, in case the name was
  // changed meanwhile. Never waits for a FIFO's writer; a file under a lease (a file
  // server's delegation or oplock) is waited for until its holder lets go, for at most
  // the 45 s the kernel gives a holder, and is then CannotOpen.
  FileReadOutcome open(const char* name) noexcept;

  // The file's size when it was opened: a hint for buffering, never a bound, since a
  // file can change while it is read.
  std::uint64_t sizeHint() const { return sizeHint_; }

  // Reads up to `count` bytes into `destination`: how many it read, 0 at the end of
  // the file, or a negative number when reading failed.
  std::ptrdiff_t read(std::uint8_t* destination, std::size_t count) noexcept;

 private:
  std::intptr_t handle_ = -1;  // the system's own: a file descriptor
  std::uint64_t sizeHint_ = 0;
};

}  // namespace maskpair
