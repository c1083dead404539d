/*
 * Answers questions about paths from their text alone or from one stat call, holding no state;
 * arguments and names pass through byte for byte.
 */
#include "platform/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace maskpair {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string accessPath(const std::string& path) {
  return path;
}

std::string listedName(const std::string& /*path*/, const std::string& name) {
  return name;
}

PathKind examinePath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0)
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::NotAFolder;
  // A dangling link is missing too: there is nothing to convert behind it.
  return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreachable;
}

// Device and inode together, so different spellings, symbolic links and hard links of one file
// compare equal; empty when stat fails, which identifies nothing.
std::string pathIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
}

bool isAbsolutePath(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

FolderAndName splitFolderAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // The root keeps its slash: "/a" gives "/" and "a", where the line below would give an empty
  // folder.
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// A trailing slash is not doubled: "/" and "a" give "/a".
std::string joinPath(const std::string& path, const std::string& name) {
  return !path.empty() && path.back() == '/' ? path + name : path + "/" + name;
}

}  // namespace maskpair
