#pragma once
// Turns taken by index, 0 first: each index has its turn once, after every index
// before it. Not locked itself: it lives under its owner's mutex, and its owner's
// condition variable wakes those who wait for a turn.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace maskpair {

class TurnOrder {
 public:
  // The index whose turn it is: every index before it has had its turn.
  std::size_t current() const { return current_; }
  bool isTurnOf(std::size_t index) const { return current_ == index; }

  // With `lock` held on the owner's mutex, waits until it is `index`'s turn or
  // `givenUp()` says to wait no more.
  template <typename GivenUp>
  void waitForTurn(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, std::size_t index,
                   GivenUp givenUp) const {
    changed.wait(lock, [&] { return givenUp() || current_ == index; });
  }

  // The current turn is over and the next index's begins; the owner then wakes the
  // waiters.
  void pass() { ++current_; }

 private:
  std::size_t current_ = 0;
};

}  // namespace maskpair
