// When a watch converts: after a quiet interval over every change, or once the oldest
// save has waited its longest; in the order of the saves; failures told only when no
// change to their file follows.

#include "app/watch_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_console.h"

namespace maskpair {
namespace {

using Clock = WatchSchedule::Clock;
using std::chrono::milliseconds;
using File = WatchSchedule::File;

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

Clock::time_point at(int ms) {
  return kStart + milliseconds(ms);
}

class Schedule : public ::testing::Test {
 protected:
  WatchSchedule schedule_{milliseconds(50), milliseconds(1000)};
};

TEST_F(Schedule, ASaveFallsDueOnceEverythingHasBeenQuiet) {
  schedule_.saved({0, "a.png"}, at(0));
  EXPECT_EQ(schedule_.nextDue(), at(50));
  EXPECT_TRUE(schedule_.takeDue(at(49)).empty());
  // Another save anywhere restarts the interval for both: one batch.
  schedule_.saved({1, "b.png"}, at(40));
  EXPECT_TRUE(schedule_.takeDue(at(60)).empty());
  EXPECT_EQ(schedule_.takeDue(at(90)), (std::vector<File>{{0, "a.png"}, {1, "b.png"}}));
  EXPECT_EQ(schedule_.nextDue(), Clock::time_point::max());
}

TEST_F(Schedule, FilesComeInTheOrderOfTheirLastSaves) {
  schedule_.saved({0, "a.png"}, at(0));
  schedule_.saved({0, "b.png"}, at(1));
  schedule_.saved({0, "a.png"}, at(2));  // saved again: after b
  EXPECT_EQ(schedule_.takeDue(at(100)), (std::vector<File>{{0, "b.png"}, {0, "a.png"}}));
}

TEST_F(Schedule, AFileBeingWrittenWaitsForItsSave) {
  schedule_.writing({0, "a.png"}, at(0));
  EXPECT_EQ(schedule_.nextDue(), Clock::time_point::max());
  EXPECT_TRUE(schedule_.takeDue(at(5000)).empty());
  schedule_.saved({0, "a.png"}, at(6000));
  // Saved, then written again before it fell due: it waits for the new save.
  schedule_.writing({0, "a.png"}, at(6010));
  EXPECT_TRUE(schedule_.takeDue(at(7000)).empty());
  schedule_.saved({0, "a.png"}, at(7000));
  EXPECT_EQ(schedule_.takeDue(at(7050)), (std::vector<File>{{0, "a.png"}}));
}

TEST_F(Schedule, SavesThatNeverStopStillHaveTheOldestConverted) {
  schedule_.saved({0, "a.png"}, at(0));
  for (int ms = 20; ms < 1000; ms += 20) schedule_.writing({0, "busy.png"}, at(ms));
  EXPECT_EQ(schedule_.nextDue(), at(1000));
  EXPECT_EQ(schedule_.takeDue(at(1000)), (std::vector<File>{{0, "a.png"}}));
}

// In a long burst, what was saved so far is converted as it goes on, less what was
// saved too lately to be left alone yet.
TEST_F(Schedule, ALongBurstIsConvertedAsItGoesOnLessItsLatestSaves) {
  for (int ms = 0; ms <= 990; ms += 10) schedule_.saved({0, "p" + std::to_string(ms) + ".png"}, at(ms));
  EXPECT_EQ(schedule_.nextDue(), at(1000));
  const std::vector<File> first = schedule_.takeDue(at(1000));
  ASSERT_EQ(first.size(), 96U);  // saved 0 ms to 950 ms
  EXPECT_EQ(first.back(), (File{0, "p950.png"}));
  EXPECT_EQ(schedule_.nextDue(), at(1040));  // the burst over: the rest once it is quiet
  EXPECT_EQ(schedule_.takeDue(at(1040)).size(), 4U);
}

TEST_F(Schedule, RemovedAndForgottenFilesAreNotConverted) {
  schedule_.saved({0, "a.png"}, at(0));
  schedule_.saved({0, "b.png"}, at(0));
  schedule_.saved({1, "c.png"}, at(0));
  schedule_.saved({2, "d.png"}, at(0));
  schedule_.removed({0, "a.png"});
  schedule_.forget(1);
  EXPECT_EQ(schedule_.takeDue(at(100)), (std::vector<File>{{0, "b.png"}, {2, "d.png"}}));
}

std::string replayed(const RecordedConsole& said) {
  testing::RecordingConsole console;
  said.replay(console);
  return console.err();
}

RecordedConsole failureSaying(const std::string& text) {
  RecordedConsole said;
  said.writeErr({verbatimText("a.png: "), verbatimText(text)});
  return said;
}

TEST_F(Schedule, AFailureIsToldOnlyWhenNoChangeToItsFileFollows) {
  schedule_.failed({0, "a.png"}, failureSaying("damaged\n"), at(0));
  schedule_.failed({0, "b.png"}, failureSaying("too large\n"), at(10));
  EXPECT_EQ(schedule_.nextFailureDue(), at(50));
  EXPECT_TRUE(schedule_.takeFailuresDue(at(49)).empty());
  // a.png is written again: it was caught half written, and what its next conversion
  // says is what counts.
  schedule_.writing({0, "a.png"}, at(30));
  const std::vector<WatchSchedule::Failure> due = schedule_.takeFailuresDue(at(60));
  ASSERT_EQ(due.size(), 1U);
  EXPECT_EQ(due[0].file, (File{0, "b.png"}));
  EXPECT_EQ(replayed(due[0].said), "a.png: too large\n");
  EXPECT_EQ(schedule_.nextFailureDue(), Clock::time_point::max());
}

}  // namespace
}  // namespace maskpair
