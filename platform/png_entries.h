#pragma once
// Listing the "*.png" entries of the current folder, and the folders in it.

#include <cstddef>
#include <string>
#include <vector>

namespace maskpair {

struct DirectoryEntry {
  std::string name;  // bare name, as the file system spells it
  bool isFolder;     // a folder, or a link to one
};

struct PngListing {
  std::vector<DirectoryEntry> entries;
  // False when the folder could not be opened for reading, or reading it failed
  // part way: `entries` then holds only what was read before the failure.
  bool complete = true;
};

// Every entry of the current folder whose name ends in ".png" in any letter case,
// hidden ones included, in the order the folder lists them. The names are all read
// before the first is returned, so files the caller writes meanwhile never show up.
PngListing listPngEntries();

// One folder directly in the current folder, as a run over a tree finds it.
struct Subfolder {
  std::string name;  // bare name, as the file system spells it
  bool link;         // a symbolic link to a folder (on Windows any reparse point): never entered
  bool hidden;       // its name starts with "." (".git", ".cache"), or on Windows it is marked hidden
};

struct SubfolderListing {
  std::vector<Subfolder> folders;  // in the order the folder lists them
  bool complete = true;            // as PngListing's
};

// Every folder directly in the current folder, and every link to one.
SubfolderListing listSubfolders();

// The longest bare name a folder can hold, in the bytes names are carried in: 255 on
// Linux; on Windows 255 UTF-16 units, which the tool carries as UTF-8, at most three
// bytes a unit.
extern const std::size_t kMaxFileNameBytes;

// Whether `name` ends in ".png", letters compared without regard to case.
bool hasPngExtension(const std::string& name);

}  // namespace maskpair
