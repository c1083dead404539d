#pragma once
// The pause at the end of a run, in place of the command interpreter's "pause".

#include <string_view>

namespace maskpair {

// When `inputFd` is a terminal: writes `promptText` (already in the locale's codeset)
// to `promptFd` (none when -1), waits for one key press without echo and without
// Enter, also when the terminal is non-blocking, swallows the rest of that key's
// bytes, and restores the terminal, also when a signal ends the program meanwhile.
// Otherwise nobody is there to press a key: returns at once.
void pauseForKey(int inputFd, int promptFd, std::string_view promptText);

}  // namespace maskpair
