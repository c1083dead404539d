#pragma once
// The signals that end the process when nothing catches them.

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace maskpair {

// Calls `visit` with every signal whose default action ends the process and that a
// handler can catch: all of them but SIGKILL, the real-time signals included. The
// synchronous ones (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are
// in too: a crash should not leave behind what a kill does not.
template <class Visit>
void forEachEndingSignal(Visit visit) {
  for (const int signalNumber : {
           SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
           SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
           SIGSTKFLT,
#endif
#ifdef SIGPWR
           SIGPWR,
#endif
       }) {
    visit(signalNumber);
  }
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) visit(signalNumber);
}

// Called last in a handler of an ending signal (which blocks it): the process ends
// as that signal ends it once the handler returns (a core dumped where it would be).
// As PID 1 of a PID namespace, as in a container, the kernel discards a signal whose
// action is the default; the process then leaves by itself, with the status a shell
// gives for the signal.
inline void endAsTheSignalWould(int signalNumber) {
  if (::getpid() == 1) ::_exit(128 + signalNumber);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace maskpair
