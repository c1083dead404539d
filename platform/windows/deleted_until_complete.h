#pragma once
// A temporary file that the system deletes when its handle closes, until it is marked
// complete: so that whatever ends the process while it is written (Ctrl+C, closing
// the console, a kill) leaves nothing of it behind.

#include <windows.h>

namespace maskpair {

// Marks the file open as `file` (opened with DELETE access) to be deleted when its
// last handle closes. False when the file system keeps no such mark.
bool markDeletedUntilComplete(HANDLE file) noexcept;

// Clears that mark, if `marked` says it was set, and gives the file `attributes`
// (FILE_ATTRIBUTE_NORMAL: an ordinary visible one, as a new file would be). True
// once closing the handle keeps the file.
bool markComplete(HANDLE file, bool marked, DWORD attributes) noexcept;

}  // namespace maskpair
