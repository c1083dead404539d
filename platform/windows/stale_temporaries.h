#pragma once
// The removal of the hidden temporaries that a run which is gone left behind.

#include <string>

namespace maskpair {

// Removes from the folder `folderPrefix` (its full path in the \\?\ form, ending in a
// backslash) the files named as the tool names its temporaries, ".maskpair-<process
// id>-<counter>.tmp", that nobody holds open: each is opened shared with nobody, which
// the system refuses while any other handle is open, as every run keeps its
// temporary's while it writes. The moment between a run's closing its temporary and
// moving it into place is guarded too: a temporary of a process still alive is left
// unless it was last written more than a minute ago.
void removeStaleTemporaries(const std::wstring& folderPrefix) noexcept;

}  // namespace maskpair
