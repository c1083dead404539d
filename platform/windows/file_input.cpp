#include "platform/file_input.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

namespace maskpair {
namespace {

// Closes the stream on every path; reading is all done by then.
struct StreamCloser {
  void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};

}  // namespace

FileReadOutcome readWholeFile(const char* name, FileImage& image) noexcept {
  std::unique_ptr<std::FILE, StreamCloser> stream(std::fopen(name, "rb"));
  if (!stream) return FileReadOutcome::CannotOpen;

  // A device such as CON or NUL opens like a file but never ends or holds nothing.
  struct _stat64 status {};
  if (::_fstat64(::_fileno(stream.get()), &status) != 0) return FileReadOutcome::CannotRead;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) return FileReadOutcome::NotRegular;

  if (::_fseeki64(stream.get(), 0, SEEK_END) != 0) return FileReadOutcome::CannotRead;
  const __int64 length = ::_ftelli64(stream.get());
  if (length < 0 || ::_fseeki64(stream.get(), 0, SEEK_SET) != 0) return FileReadOutcome::CannotRead;

  const auto size = static_cast<std::size_t>(length);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!bytes) return FileReadOutcome::OutOfMemory;
  if (size != 0 && std::fread(bytes.get(), 1, size, stream.get()) != size) return FileReadOutcome::CannotRead;

  image.bytes = std::move(bytes);
  image.size = size;
  return FileReadOutcome::Read;
}

}  // namespace maskpair
