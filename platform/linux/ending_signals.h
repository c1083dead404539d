#pragma once
// The signals that end the process when nothing catches them.

#include <signal.h>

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

}  // namespace maskpair
