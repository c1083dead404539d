#include "platform/file_input.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/file_image_reader.h"
#include "platform/windows/long_path.h"

namespace maskpair {
namespace {

// Closes the stream on every path; reading is all done by then.
struct StreamCloser {
  void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};

// Reads exactly `count` bytes; false on an error or when the file ends first (it
// shrank since it was measured).
bool readExactly(std::FILE* stream, std::uint8_t* destination, std::size_t count) {
  return count == 0 || std::fread(destination, 1, count, stream) == count;
}

}  // namespace

FileReadOutcome readWholeFile(const char* name, const FileStartTest& startTest, FileImage& image) noexcept {
  // The name exactly as the folder spells it, never through the ANSI code page.
  std::unique_ptr<std::FILE, StreamCloser> stream(::_wfopen(pathInCurrentFolder(name).c_str(), L"rb"));
  if (!stream) return FileReadOutcome::CannotOpen;

  // A device such as CON or NUL opens like a file, but it may never end or hold nothing.
  struct _stat64 status {};
  if (::_fstat64(::_fileno(stream.get()), &status) != 0) return FileReadOutcome::CannotRead;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) return FileReadOutcome::NotRegular;

  // The size as the end of the stream gives it.
  if (::_fseeki64(stream.get(), 0, SEEK_END) != 0) return FileReadOutcome::CannotRead;
  const __int64 length = ::_ftelli64(stream.get());
  if (length < 0 || ::_fseeki64(stream.get(), 0, SEEK_SET) != 0) return FileReadOutcome::CannotRead;
  const auto size = static_cast<std::size_t>(length);

  return readStartThenRest(size, startTest, image, [&stream](std::uint8_t* destination, std::size_t count) {
    return readExactly(stream.get(), destination, count);
  });
}

}  // namespace maskpair
