#include "app/memory_budget.h"

#include "platform/zeroed_memory.h"

namespace maskpair {

bool MemoryBudget::roomFor(std::uint64_t bytes) {
  if (held_ == 0) return true;  // alone, as with one job
  // Pixel blocks kept for the next pictures count as held until they are given back.
  if (held_ + keptPixelBytes() + bytes > budget_) return false;
  if (memoryLeft_ == nullptr) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!leftRead_ || now - leftReadAt_ >= kRoomReadEvery) {
    left_ = memoryLeft_();
    leftRead_ = true;
    leftReadAt_ = now;
  }
  return bytes <= left_ / 2;
}

void MemoryBudget::reserve(std::size_t turn, std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  turns_.waitForTurn(turnReached(turn), lock, turn, [&] { return cancelled_; });
  // What the process may take is read again now and then while a picture waits: a
  // neighbour may give memory back without any picture of this batch doing so.
  while (!cancelled_ && !roomFor(bytes)) {
    if (keptPixelBytes() != 0) {
      // The room may be in the blocks kept: they go back to the system first (with
      // the lock let go, as every other lock is).
      lock.unlock();
      releaseKeptPixels();
      lock.lock();
      continue;
    }
    roomChanged_.wait_for(lock, kRoomReadEvery);
  }
  held_ += bytes;
  heldNow_.store(held_, std::memory_order_relaxed);
  turns_.pass();
  std::condition_variable& next = turnReached(turns_.current());
  lock.unlock();
  next.notify_all();
}

void MemoryBudget::pass(std::size_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  turns_.waitForTurn(turnReached(turn), lock, turn, [&] { return cancelled_; });
  turns_.pass();
  std::condition_variable& next = turnReached(turns_.current());
  lock.unlock();
  next.notify_all();
}

void MemoryBudget::cancel() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  for (std::condition_variable& turn : turnReached_) turn.notify_all();
  roomChanged_.notify_all();
}

void MemoryBudget::giveBack(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes < held_ ? bytes : held_;
    heldNow_.store(held_, std::memory_order_relaxed);
  }
  roomChanged_.notify_all();
}

}  // namespace maskpair
