#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// Writes the parts, in order, as the file folderPrefix followed by name (folderPrefix
// "" for the current folder, else a folder's path ending in a backslash). The bytes go to a temporary
// file in the same folder, which replaces the target only once it is complete, so an
// existing good file is never lost to a failed write and no partial file is left
// under `name`.
FileWriteOutcome writeFileReplacing(const char* folderPrefix, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept;

}  // namespace maskpair
