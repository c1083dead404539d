#include "tests/support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/current_folder.h"
#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair::testing {

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = std::wstring(base) + L"maskpair-test-" +
                                   std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(counter++);
    if (::CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
      path_ = utf8FromUtf16(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  removeTree(path_);
}

void removeTree(const std::string& path) {
  // Read-only files would refuse to go. In the \\?\ form, so that files named like
  // devices (com1.png) or with a trailing dot go as the files they are.
  const std::filesystem::path top = longPathForm(utf16FromUtf8(path));
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(top, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(top, error);
}

std::string currentFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  return length != 0 && length <= MAX_PATH ? utf8FromUtf16(buffer) : std::string();
}

// Through the tool's own way of entering a folder, which the Windows layer keeps
// track of itself: bare names are then relative to the test's folder.
void InTempDir::SetUp() {
  previous_ = currentFolder();
  ASSERT_TRUE(enterFolder(temp_.path()));
}

void InTempDir::TearDown() {
  ASSERT_TRUE(enterFolder(previous_));
}

}  // namespace maskpair::testing
