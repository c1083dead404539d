#pragma once
// A file whose holder keeps a lease on it, as a file server does: the tool's open
// waits until the holder lets go, which the test decides. Needs the file's owner,
// which the test is.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/terminal_session.h"

namespace maskpair::testing {

class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
    ::signal(SIGIO, SIG_IGN);  // the holder's call to let go: the test lets go when it chooses
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }
  // Whether somebody has opened the file since: the lease is on its way to go (down to
  // a read lease, for a reader).
  bool asked() const { return ::fcntl(fd_, F_GETLEASE) != F_WRLCK; }
  void release() {
    if (fd_ < 0) return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Polls `done` every 10 ms for at most `patienceMs`.
template <typename Done>
bool pollUntil(Done done, int patienceMs = kPatienceMs) {
  for (int waited = 0; waited < patienceMs; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace maskpair::testing
