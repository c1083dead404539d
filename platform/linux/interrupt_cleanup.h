#pragma once
// Removing a named temporary file when an interrupt ends the program.

namespace maskpair {

// While one of these is alive, every signal that would end the program (all but
// SIGKILL, see forEachEndingSignal) first removes the file `name` in the folder
// `directoryFd`, then ends the program as it would have (so the status still says
// which signal it was, and a core is dumped where it would be). A signal the program
// was started with ignored stays ignored. One name at a time; it must fit kMaxName bytes with its
// terminating zero, or nothing is removed.
class RemoveOnInterrupt {
 public:
  static constexpr int kMaxName = 64;

  RemoveOnInterrupt(int directoryFd, const char* name) noexcept;
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;
};

}  // namespace maskpair
