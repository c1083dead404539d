#pragma once
// The plan of a run on paths: what each path given names, looked at before anything
// is converted, so that the progress line knows how many pictures the run has and
// each source is converted once, however often and however spelt it is named.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/current_folder.h"
#include "platform/png_entries.h"

namespace maskpair {

// One piece of the run, made of one path or of files given one after another.
struct Work {
  enum class Kind {
    Refused,  // a path that cannot be used: named with its cause, a failure
    Passed,   // a folder a run over a tree does not enter: named with why, no failure
    Folder,
    Files,
  } kind;
  std::string path;                     // Refused, Passed, Folder: as given; Files: their folder
  std::string_view cause;               // Refused, Passed: why
  PngListing listing;                   // Folder
  std::vector<std::string> names;       // Files: bare names in `path`
  std::vector<std::string> shownNames;  // Files: the paths as given
  std::string folderKey;                // Folder, Files: the folder outputs go under, by its identity
  std::string access;                   // Folder, Files: `path` as the file system is asked about it
};

// A folder's folders, as a run over the tree finds them.
struct FoundFolder {
  std::vector<std::string> entered;  // the folders to enter, in their order
  std::vector<std::string> links;    // links to folders, passed over
};

// The folders of the current folder that a run over the tree enters, and the links
// to folders it passes over, each in the order of their names' bytes; `complete`
// says whether the folder was listed to the end.
FoundFolder foldersToEnter(bool& complete);

// The pieces of the run, in the order of `paths`; with `recursive`, each folder path
// followed by every folder below it, depth first, the folders of each folder in the
// order of their names' bytes. Never entered: a folder "out" (where outputs go),
// hidden folders, and links to folders (each named once, as passed over).
std::vector<Work> plan(const std::vector<std::string>& paths, const StartingFolder& start, bool recursive);

// How many pictures the pieces convert.
std::size_t countPictures(const std::vector<Work>& works);

// Makes the folder that `path` is relative to the current one: nothing to do for an
// absolute path, which leads to the same place from anywhere (the tool may well
// have been started in a folder it may not enter).
bool enterStartFor(const std::string& path, const StartingFolder& start);

}  // namespace maskpair
