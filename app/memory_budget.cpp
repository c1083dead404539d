#include "app/memory_budget.h"

namespace maskpair {

void MemoryBudget::waitForTurn(std::unique_lock<std::mutex>& lock, std::size_t turn) {
  changed_.wait(lock, [&] { return nextTurn_ == turn; });
}

void MemoryBudget::reserve(std::size_t turn, std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  waitForTurn(lock, turn);
  changed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= budget_; });
  held_ += bytes;
  ++nextTurn_;
  lock.unlock();
  changed_.notify_all();
}

void MemoryBudget::pass(std::size_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  waitForTurn(lock, turn);
  ++nextTurn_;
  lock.unlock();
  changed_.notify_all();
}

void MemoryBudget::giveBack(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes < held_ ? bytes : held_;
  }
  changed_.notify_all();
}

}  // namespace maskpair
