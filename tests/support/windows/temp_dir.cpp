#include "tests/support/temp_dir.h"

#include <direct.h>
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace maskpair::testing {

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = std::string(base) + "maskpair-test-" +
                                  std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    if (::CreateDirectoryA(candidate.c_str(), nullptr) != 0) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  removeTree(path_);
}

void removeTree(const std::string& path) {
  // Read-only files would refuse to go.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    ::SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path, error);
}

std::string currentFolder() {
  char buffer[MAX_PATH + 1];
  return ::_getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

void InTempDir::SetUp() {
  previous_ = currentFolder();
  ASSERT_EQ(::_chdir(temp_.path().c_str()), 0);
}

void InTempDir::TearDown() {
  ASSERT_EQ(::_chdir(previous_.c_str()), 0);
}

}  // namespace maskpair::testing
