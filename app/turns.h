#pragma once
// Steps that files of a batch converted side by side take one after another, in the
// batch's order.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace maskpair {

// Turns taken in order: turn n comes once every turn before it has passed.
class Turns {
 public:
  // Waits until every turn before `turn` has passed (at once when it is this one's already).
  void waitFor(std::size_t turn);
  // Ends `turn`, the one at hand, and lets the next come.
  void pass(std::size_t turn);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
};

}  // namespace maskpair
