#pragma once
// Whole-file helpers for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace maskpair::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const std::string& path);  // empty when the file cannot be read
void writeBytes(const std::string& path, const Bytes& bytes);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);  // anything at path, following links
bool folderExists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);
// The same in the order the folder lists them, the order a batch takes them in.
std::vector<std::string> listFolderInItsOrder(const std::string& path);
// `path` with every link, "." and ".." resolved: the spelling the tool prints for a
// folder it entered. `path` itself when it cannot be resolved.
std::string resolvedPath(const std::string& path);
// The directory that holds the repository's test data (tests/data).
std::string testDataDir();
// The repository's top folder.
std::string repositoryRoot();

}  // namespace maskpair::testing
