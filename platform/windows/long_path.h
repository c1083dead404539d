#pragma once
// The folder that bare names are relative to, and full paths in the form that the
// file system takes exactly as written.
//
// The Windows layer keeps the entered folder's path itself rather than in the
// process's current directory: the current directory holds no path of MAX_PATH
// characters or more unless the system is set up for long paths, and a path given
// to the file system in its plain form is first tidied (a trailing dot or blank
// of a name dropped, "con" taken for the console), which could lead to a folder
// or a device beside the one meant. The \\?\ form is taken as it is, at any length.

#include <string>
#include <string_view>

namespace maskpair {

// `path` (UTF-16) in the \\?\ form: as it is when it has that form already,
// "\\?\UNC\server\share\..." for "\\server\share\...", "\\?\" before any other
// absolute path, and anything else (a relative path, "C:name") made absolute
// against the process's current directory first.
std::wstring longPathForm(std::wstring_view path);

// A path typed by a user (on the command line) in the \\?\ form, read as Windows reads
// what is typed: ".", "..", doubled separators and a trailing dot or blank of a name
// dealt with as the plain form would, \\.\ taken as \\?\; but a relative name
// such as "NUL.png", which the plain form takes for a device, is a file of the folder.
std::wstring typedPathForm(std::wstring_view path);

// Makes `folder` (a path in the \\?\ form) the folder that bare names are relative to.
void setCurrentFolder(std::wstring folder);

// The full path, in the \\?\ form, of `name` (UTF-8: a bare name, or a few names
// joined by backslashes) in the folder set last by setCurrentFolder, or in the
// process's current directory until one is set. An empty name gives the folder.
std::wstring pathInCurrentFolder(std::string_view name);

}  // namespace maskpair
