#pragma once
// What the command line hands the tool, and the paths on it.

#include <string>
#include <vector>

namespace maskpair {

// The arguments after the program's name, as the layers above carry names: on Linux
// the bytes as given; on Windows the wide command line, in UTF-8, so that a folder
// dropped on the program arrives whole whatever the ANSI code page lacks.
std::vector<std::string> commandLineArguments(int argc, char** argv);

enum class PathKind {
  Missing,      // nothing of that name, or a folder on the way is missing
  Folder,       // a folder, or a link to one
  NotAFolder,   // a file, a FIFO, a device: anything else that is there
  Unreachable,  // it cannot be looked at (no right to pass a folder on the way, a loop of links)
};

// `path` as given on the command line, in the form the file system is to be asked
// about it: on Linux the path itself; on Windows its full path in the \\?\ form, made
// as Windows itself reads what is typed ("..", ".", doubled separators and a trailing
// dot dealt with, \\.\C:\d taken as local), a relative name of a device ("NUL.png")
// a file of the current folder.
std::string accessPath(const std::string& path);

// The bare name `name` of the file at `path` (an accessPath) as its folder lists it: on
// Windows its long name where it was given by its short one (LANT~52A.PNG).
std::string listedName(const std::string& path, const std::string& name);

// What `path`, relative to the current folder or absolute, names. Never opens it.
PathKind examinePath(const std::string& path);

// What the file system knows `path` (relative to the current folder or absolute) by,
// however it is spelt: two paths with the same identity are one file or folder (a
// device and an inode on Linux, a volume and a file index on Windows). Empty when it
// cannot be looked at.
std::string pathIdentity(const std::string& path);

// Whether `path` names the same thing from whatever folder the run was started in:
// on Linux one that begins with "/"; on Windows a drive's full path (C:\d) and a
// server's or a device's (\\server\share, \\?\C:\d).
bool isAbsolutePath(const std::string& path);

// `path` split before its bare name: "sprites/a.png" into "sprites" and "a.png",
// "a.png" into "." and "a.png".
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName splitFolderAndName(const std::string& path);

// The folder or file `name` in the folder `path`, as a user of the system would write
// it: "sprites" and "ui" give "sprites/ui" on Linux, "sprites\ui" on Windows.
std::string joinPath(const std::string& path, const std::string& name);

}  // namespace maskpair
