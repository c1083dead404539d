#pragma once
// The folder browser in console form: the folder is named on one line of input.

#include <string_view>

#include "platform/platform.h"

namespace maskpair {

// Reads one line from the descriptor `inputFd`, one byte at a time, so that nothing
// after the line is taken from a file or pipe that others go on reading, and waits for
// it even when the descriptor is non-blocking. When `promptFd` is not -1,
// `promptText` (already in the locale's codeset) is written to it first, followed by
// a newline.
//   end of input or an empty line -> Cancelled
//   a line naming an existing folder -> Chosen, with its absolute path, links and ".." resolved
//   a line longer than any path the system takes (PATH_MAX bytes with its end),
//   refused once that much is read, and any other line -> NoPath
FolderChoice browseForFolderOnConsole(int inputFd, int promptFd, std::string_view promptText);

// The path step shared by every form of the browser: the absolute, resolved path of
// the folder `item` names, or NoPath when it names no existing folder.
FolderChoice folderChoiceFromItem(const char* item);

}  // namespace maskpair
