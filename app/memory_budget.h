#pragma once
// How much of the machine's memory the pictures being converted side by side hold.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "app/turn_order.h"

namespace maskpair {

// Pictures take turns by their place in the batch: each reserves what it will hold
// (or passes its turn when it never gets that far), and waits until the budget has
// room for it and every picture before it has had its turn. A picture larger than
// the whole budget waits until it is alone and then runs alone. Since the pictures
// before one that waits have all reserved, and are converted and given back in the
// batch's order, the wait always ends. Where `memoryLeft` is given, a picture that
// would run beside others also waits until it takes no more than half of what the
// process may still take (read again at most every kRoomReadEvery): neighbours that
// grew since the batch began are never pushed out. Pixel blocks kept for the next
// pictures (keptPixelBytes) count as held; a picture that finds no room has them given
// back to the system before it waits.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes, std::uint64_t (*memoryLeft)() = nullptr)
      : budget_(bytes), memoryLeft_(memoryLeft) {}

  static constexpr std::chrono::milliseconds kRoomReadEvery{20};

  // Picture `turn` (0 for the batch's first) holds `bytes` from now on.
  void reserve(std::size_t turn, std::uint64_t bytes);
  // Picture `turn` holds nothing: its turn goes to the next one.
  void pass(std::size_t turn);
  // `bytes` that a picture held are free again.
  void giveBack(std::uint64_t bytes);
  // The batch is given up: every wait ends at once, and nothing waits from now on.
  void cancel();

  // What the pictures hold now, read without a lock: a moment's figure.
  std::uint64_t held() const { return heldNow_.load(std::memory_order_relaxed); }

 private:
  // Whether `bytes` more fit beside what is held now. With the lock held.
  bool roomFor(std::uint64_t bytes);

  const std::uint64_t budget_;
  std::uint64_t (*const memoryLeft_)();
  bool leftRead_ = false;
  std::uint64_t left_ = 0;  // what memoryLeft_ said last, at leftReadAt_
  std::chrono::steady_clock::time_point leftReadAt_{};
  // Waiters for a turn wait on the condition of their turn's slot, so that a turn
  // passed wakes the picture whose turn it is now, not every picture waiting; a
  // picture whose turn it is waits for room on `roomChanged_`.
  static constexpr std::size_t kTurnSlots = 64;
  std::condition_variable& turnReached(std::size_t turn) { return turnReached_[turn % kTurnSlots]; }

  std::mutex mutex_;
  std::condition_variable turnReached_[kTurnSlots];
  std::condition_variable roomChanged_;
  TurnOrder turns_;
  std::uint64_t held_ = 0;
  std::atomic<std::uint64_t> heldNow_{0};  // held_, for held()
  bool cancelled_ = false;
};

}  // namespace maskpair
