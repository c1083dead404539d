#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/file_output.h"
#include "platform/written_file.h"

namespace maskpair {

// An output whose bytes are written into its hidden temporary, which the system
// deletes with its handle until it is named.
struct WrittenTemporary {
  WrittenTemporary() = default;
  // Abandons an output that was never named: it leaves nothing behind.
  ~WrittenTemporary();
  WrittenTemporary(const WrittenTemporary&) = delete;
  WrittenTemporary& operator=(const WrittenTemporary&) = delete;

  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring tempPath;
  std::wstring target;
  DWORD older = INVALID_FILE_ATTRIBUTES;  // the older file's attributes, if there is one
  bool marked = false;                    // deleted with its handle until named
  std::size_t bytes = 0;
};

// How WrittenFile holds a Windows output.
struct WrittenFile::Parts {
  WrittenTemporary temporary;
};

// Writes the parts, in order, into a hidden temporary in the folder `folderPrefix` (a
// folder's full path, UTF-16, in the \\?\ form, ending in a backslash) for the file
// `name` (a bare name in UTF-8) there; a read-only older file, or a folder of that
// name, is refused. Then nameTemporary, from any thread, flushes the temporary to the
// disk and moves it over the older file (whose hidden and system attributes it keeps),
// so that an existing good file is never lost to a failed write and no partial file
// is ever left under `name`.
FileWriteOutcome writeTemporary(const wchar_t* folderPrefix, const char* name,
                                std::initializer_list<ByteSpan> parts, WrittenTemporary& written) noexcept;
FileWriteOutcome nameTemporary(WrittenTemporary& written) noexcept;

}  // namespace maskpair
