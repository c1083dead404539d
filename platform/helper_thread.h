#pragma once
// Threads that only make the work go faster: a caller that cannot have one does the
// same work itself.

#include <functional>
#include <thread>

namespace maskpair {

// Starts `work` on a thread of its own that never takes a signal sent to the process
// (an interrupt always reaches the thread that started it); a fault of its own (a
// crash) still runs the handler there, so that it cleans up as an interrupt does. Returns a thread that is
// not joinable when the system has no thread to give (a limit of processes, no memory for its stack); nothing
// has run then.
std::thread startHelperThread(std::function<void()> work);

}  // namespace maskpair
