#include "tests/support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace maskpair::testing {
namespace {

// Paths are UTF-8 everywhere: on Windows a narrow path would be read in the ANSI
// code page, which lacks most characters; on Linux this is the path as it is.
std::filesystem::path nativePath(const std::string& path) {
#ifdef _WIN32
  // An absolute path in the \\?\ form, taken as written: in the plain form a file
  // named con.png would be the console, and a trailing dot would be dropped.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    std::string exact = "\\\\?\\" + path;
    std::replace(exact.begin(), exact.end(), '/', '\\');
    return std::filesystem::u8path(exact);
  }
#endif
  return std::filesystem::u8path(path);
}

}  // namespace

Bytes readBytes(const std::string& path) {
  std::ifstream in(nativePath(path), std::ios::binary);
  // A read that fails part way (a file of /proc whose process has just ended) throws
  // out of the stream's buffer: it is a file that cannot be read.
  try {
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, Bytes(text.begin(), text.end()));
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(nativePath(path), error));
}

bool folderExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::status(nativePath(path), error));
}

std::vector<std::string> listFolderInItsOrder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(nativePath(path), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename().u8string());
  }
  return names;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names = listFolderInItsOrder(path);
  std::sort(names.begin(), names.end());
  return names;
}

std::string resolvedPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

std::string testDataDir() {
  return MASKPAIR_TEST_DATA;
}

std::string repositoryRoot() {
  const std::string data = testDataDir();
  return data.substr(0, data.rfind("/tests/"));
}

}  // namespace maskpair::testing
