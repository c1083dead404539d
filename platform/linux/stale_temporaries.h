#pragma once
// The hidden temporary files outputs have until they are complete, and the removal
// of those that a killed run left behind.

#include <sys/types.h>

namespace maskpair {

// A temporary's name: ".maskpair-<pid of the run>-<counter>.tmp", with the process id
// and the counter as printf's %ld and %u give them.
inline constexpr char kTemporaryNameFormat[] = ".maskpair-%ld-%u.tmp";

// Marks the temporary `fd` as one that a live run is writing, for as long as the
// file is open: every run holds such a mark on its temporaries from before they have
// bytes (or, for a file without a name, before it gets the temporary's name) until
// they are gone. False when it could not be marked, because somebody else holds the
// file (a run clearing it away, say: the caller then takes another name), or
// because the file system has no locks (nothing is cleared away there either).
bool markAsBeingWritten(int fd) noexcept;

// Removes from the folder `directoryFd` the temporaries of runs that are gone: files
// of that name whose process is not alive here, that no process holds marked, and that
// have bytes (so are past their first moment). A temporary of a run that is still
// going is never touched: its process is alive, or (from another machine or PID
// namespace) it holds its mark. Whatever cannot be checked is left as it is.
void removeStaleTemporaries(int directoryFd) noexcept;

}  // namespace maskpair
