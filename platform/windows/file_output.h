#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// Writes the parts, in order, as the file folderPrefix followed by name: folderPrefix
// is a folder's full path (UTF-16, in the \\?\ form) ending in a backslash, name a
// bare name in UTF-8. The bytes go to a temporary
// file in the same folder, which replaces the target only once it is complete, so an
// existing good file is never lost to a failed write and no partial file is left
// under `name`. An older file's hidden and system attributes are kept; a read-only
// older file, or a folder of that name, is refused.
FileWriteOutcome writeFileReplacing(const wchar_t* folderPrefix, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept;

}  // namespace maskpair
