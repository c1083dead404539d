#pragma once
// How much of the machine's memory the pictures being converted side by side hold.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace maskpair {

// Pictures take turns by their place in the batch: each reserves what it will hold
// (or passes its turn when it never gets that far), and waits until the budget has
// room for it and every picture before it has had its turn. A picture larger than
// the whole budget waits until it is alone and then runs alone. Since the pictures
// before one that waits have all reserved, and are converted and given back in the
// batch's order, the wait always ends.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : budget_(bytes) {}

  // Picture `turn` (0 for the batch's first) holds `bytes` from now on.
  void reserve(std::size_t turn, std::uint64_t bytes);
  // Picture `turn` holds nothing: its turn goes to the next one.
  void pass(std::size_t turn);
  // `bytes` that a picture held are free again.
  void giveBack(std::uint64_t bytes);

 private:
  void waitForTurn(std::unique_lock<std::mutex>& lock, std::size_t turn);

  const std::uint64_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextTurn_ = 0;
  std::uint64_t held_ = 0;
};

}  // namespace maskpair
