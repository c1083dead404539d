#pragma once
// Removing a named temporary file when an interrupt ends the program.

namespace maskpair {

// While one of these is alive, SIGINT, SIGTERM and SIGHUP first remove the file
// `name` in the folder `directoryFd`, then end the program as they would have
// (so the status still says which signal it was). A signal the program was started
// with ignored stays ignored. One name at a time; it must fit kMaxName bytes with its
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
