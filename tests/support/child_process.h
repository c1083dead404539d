#pragma once
// Starting a program in a child process, the one way all the tests' launchers do.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace maskpair::testing {

// Starts `argv` (argv[0] looked up on PATH, as execvp does) in a child process and
// returns its pid, or -1 when fork failed. In the child `prepare` runs first, to set
// up its descriptors, folder and environment; when it returns false the child ends
// with 126, and when the program cannot be run, with 127.
pid_t startChild(const std::vector<std::string>& argv, const std::function<bool()>& prepare);

// In a child: the signals as a shell at a terminal starts a program with them,
// whatever the test runner inherited (a background job of a script ignores SIGINT
// and SIGQUIT, say): every one at its default, none blocked.
void resetSignalsAsAShellDoes();

// In a child: no core file, whatever signal ends it.
void dumpNoCore();

// In a child: standard input, output and error on the given descriptors.
void redirectStandardStreams(int in, int out, int err);

}  // namespace maskpair::testing
