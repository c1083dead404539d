/*
 * Makes uniquely named folders and deletes them in two walks, the first restoring permissions and
 * the second removing entries; the fixture moves the process into such a folder and back.
 */
#include "tests/support/temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace maskpair::testing {
namespace {

int makeWritable(const char* path, const struct stat* status, int type, FTW*) {
  // Deleting an entry takes write and search permission on its folder, not on the entry: a folder
  // of mode 0555 becomes 0755.
  if (type == FTW_D || type == FTW_DNR) ::chmod(path, (status->st_mode & 07777) | S_IRWXU);
  return 0;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

TempDir::TempDir()
    : TempDir([] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base != nullptr && *base != '\0' ? base : "/tmp");
      }()) {}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/maskpair-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Other users (a test run as nobody) must be able to reach files below it.
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TempDir::~TempDir() {
  removeTree(path_);
}

// FTW_PHYS keeps both walks from following symbolic links, and FTW_DEPTH reaches a folder only
// after its contents.
void removeTree(const std::string& path) {
  ::nftw(path.c_str(), makeWritable, 16, FTW_PHYS);
  ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string currentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

void InTempDir::SetUp() {
  previous_ = currentFolder();
  ASSERT_EQ(::chdir(temp_.path().c_str()), 0);
}

void InTempDir::TearDown() {
  // Leaves the temporary folder before the destructor of `temp_` deletes it.
  ASSERT_EQ(::chdir(previous_.c_str()), 0);
}

}  // namespace maskpair::testing
