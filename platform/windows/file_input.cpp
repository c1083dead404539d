#include "platform/file_input.h"

#include <windows.h>

#include <cstring>

#include "platform/windows/long_path.h"

namespace maskpair {
namespace {

constexpr std::size_t kLargestRead = std::size_t{1} << 30;  // ReadFile counts in 32 bits

HANDLE handleOf(std::intptr_t handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored as an integer
  return reinterpret_cast<HANDLE>(handle);
}

// Shared for reading and writing as the C runtime's fopen shares a file, so that a
// conversion never keeps another program from a file. The name exactly as the
// folder spells it, never through the ANSI code page.
HANDLE openForReading(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

InputFile::~InputFile() {
  if (handleOf(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(handleOf(handle_));
}

FileReadOutcome InputFile::open(const char* name) noexcept {
  // A name holding a separator is no name of this folder (wine lists Unix names as
  // they are): joined into a path it would lead into a subfolder, or out of this one.
  if (std::strpbrk(name, "\\/") != nullptr) return FileReadOutcome::CannotOpen;
  const std::wstring path = pathInCurrentFolder(name);
  if (isFolder(path)) return FileReadOutcome::NotRegular;
  const HANDLE file = openForReading(path);
  if (file == INVALID_HANDLE_VALUE) return FileReadOutcome::CannotOpen;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  // A device such as CON or NUL opens like a file, but it may never end or hold nothing.
  if (::GetFileType(file) != FILE_TYPE_DISK) return FileReadOutcome::NotRegular;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) == 0 || size.QuadPart < 0) return FileReadOutcome::CannotRead;
  sizeHint_ = static_cast<std::uint64_t>(size.QuadPart);
  return FileReadOutcome::Opened;
}

// NOLINTNEXTLINE(readability-make-member-function-const): reading moves the file on
std::ptrdiff_t InputFile::read(std::uint8_t* destination, std::size_t count) noexcept {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(count < kLargestRead ? count : kLargestRead);
  if (::ReadFile(handleOf(handle_), destination, asked, &got, nullptr) == 0) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace maskpair
