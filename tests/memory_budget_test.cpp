// The memory budget that pictures converted side by side share: turns in the batch's
// order, a wait for room, a picture larger than the whole budget run alone, a turn
// passed, what the process may still take read again while a picture waits, and a
// batch given up. A wait is seen as one that has not ended after a while; a correct
// budget never ends it early, however slow the machine.

#include "app/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace maskpair {
namespace {

using namespace std::chrono_literals;

// Long enough that a reservation that should wait has been seen not to return.
constexpr auto kWhile = 100ms;
// Longer than any wait that should end does.
constexpr auto kPatience = 10s;

std::future<void> reserveLater(MemoryBudget& budget, std::size_t turn, std::uint64_t bytes) {
  return std::async(std::launch::async, [&budget, turn, bytes] { budget.reserve(turn, bytes); });
}

bool waiting(std::future<void>& reservation) {
  return reservation.wait_for(kWhile) == std::future_status::timeout;
}
bool ended(std::future<void>& reservation) {
  return reservation.wait_for(kPatience) == std::future_status::ready;
}

TEST(MemoryBudget, PicturesThatFitRunSideBySide) {
  MemoryBudget budget(100);
  budget.reserve(0, 60);
  auto second = reserveLater(budget, 1, 40);
  EXPECT_TRUE(ended(second));
}

TEST(MemoryBudget, APictureWaitsForRoomUntilAnEarlierOneGivesBack) {
  MemoryBudget budget(100);
  budget.reserve(0, 60);
  auto second = reserveLater(budget, 1, 50);
  EXPECT_TRUE(waiting(second));
  budget.giveBack(60);
  EXPECT_TRUE(ended(second));
}

TEST(MemoryBudget, TurnsAreTakenInTheBatchsOrder) {
  MemoryBudget budget(100);
  auto third = reserveLater(budget, 2, 10);
  auto second = reserveLater(budget, 1, 10);
  EXPECT_TRUE(waiting(third));
  EXPECT_TRUE(waiting(second));
  budget.pass(0);  // the first never got so far
  EXPECT_TRUE(ended(second));
  EXPECT_TRUE(ended(third));
}

TEST(MemoryBudget, APictureLargerThanTheBudgetRunsAloneAndNeverWaitsForEver) {
  MemoryBudget budget(100);
  budget.reserve(0, 10);
  auto large = reserveLater(budget, 1, 500);
  EXPECT_TRUE(waiting(large));  // not beside another
  budget.giveBack(10);
  EXPECT_TRUE(ended(large));  // alone
  auto after = reserveLater(budget, 2, 1);
  EXPECT_TRUE(waiting(after));
  budget.giveBack(500);
  EXPECT_TRUE(ended(after));
}

TEST(MemoryBudget, ThreePicturesWithRoomForExactlyOne) {
  MemoryBudget budget(100);
  budget.reserve(0, 100);
  auto second = reserveLater(budget, 1, 100);
  auto third = reserveLater(budget, 2, 100);
  EXPECT_TRUE(waiting(second));
  budget.giveBack(100);
  EXPECT_TRUE(ended(second));
  EXPECT_TRUE(waiting(third));
  budget.giveBack(100);
  EXPECT_TRUE(ended(third));
}

std::atomic<std::uint64_t> gMemoryLeft{0};
std::uint64_t memoryLeft() {
  return gMemoryLeft.load();
}

// A neighbour took memory after the batch began: a picture beside others takes no more
// than half of what is left, and goes ahead once the neighbour gives it back, though no
// picture of the batch did.
TEST(MemoryBudget, WhatTheProcessMayStillTakeIsReadAgainWhileAPictureWaits) {
  gMemoryLeft = 100;
  MemoryBudget budget(1000, memoryLeft);
  budget.reserve(0, 80);  // alone: as with one job
  auto second = reserveLater(budget, 1, 60);
  EXPECT_TRUE(waiting(second));
  gMemoryLeft = 1000;
  EXPECT_TRUE(ended(second));
}

TEST(MemoryBudget, ABatchGivenUpEndsEveryWait) {
  MemoryBudget budget(100);
  budget.reserve(0, 100);
  auto second = reserveLater(budget, 1, 100);
  auto fourth = reserveLater(budget, 3, 1);
  EXPECT_TRUE(waiting(second));
  budget.cancel();
  EXPECT_TRUE(ended(second));
  EXPECT_TRUE(ended(fourth));
}

}  // namespace
}  // namespace maskpair
