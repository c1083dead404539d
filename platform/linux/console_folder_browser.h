#pragma once
// The folder browser in console form: the folder is named on one line of input.

#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace maskpair {

// Reads one line from `in`. When `prompt` is set, `promptText` (already in the
// locale's codeset) is written to it first, followed by a newline.
//   end of input or an empty line -> Cancelled
//   a line naming an existing folder -> Chosen, with its absolute path, links and ".." resolved
//   any other line -> NoPath
FolderChoice browseForFolderOnConsole(std::FILE* in, std::FILE* prompt, std::string_view promptText);

// The path step shared by every form of the browser: the absolute, resolved path of
// the folder `item` names, or NoPath when it names no existing folder.
FolderChoice folderChoiceFromItem(const char* item);

}  // namespace maskpair
