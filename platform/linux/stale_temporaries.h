#pragma once
// The hidden temporary files outputs have until they are complete, and the removal
// of those that a killed run left behind.

#include <sys/types.h>

namespace maskpair {

// A temporary's name: ".maskpair-<pid of the run>-<counter>.tmp", with the process id
// and the counter as printf's %ld and %u give them.
inline constexpr char kTemporaryNameFormat[] = ".maskpair-%ld-%u.tmp";

// Marks the temporary `fd` as one that a live run is writing, for as long as the
// file is open: every run holds such a mark on its temporaries until they are gone,
// taken before a file without a name gets the temporary's name, and at once after a
// named temporary is made, which the maker then checks still has that name. False when it could not be
// marked, because somebody else holds the file (a run clearing it away, say: the caller then takes another
// name), or because the file system has no locks (nothing is cleared away there either).
bool markAsBeingWritten(int fd) noexcept;

// Removes from the folder `directoryFd` the temporaries that no run is writing: files
// of that name that no process holds marked, whatever process id their name holds
// (runs in other PID namespaces share ids, and every first process of a container is
// 1). A temporary of a run that is still going is never touched: it holds its mark
// from the moment the temporary has its name as far as any other run can tell (see
// the creation of named temporaries). Whatever cannot be checked is left as it is.
void removeStaleTemporaries(int directoryFd) noexcept;

}  // namespace maskpair
