// The share-out of open files between the pictures converted side by side and the
// outputs on their way to their names, under the limits users meet: none, Debian's
// 1,024, a container's 256 and 64, and limits that leave room for one picture or less.

#include "app/descriptor_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/output_namer.h"
#include "tests/support/case_name.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

struct ShareCase {
  const char* label;
  std::size_t openFiles;
  std::size_t wantedJobs;
  std::size_t jobs;
  std::size_t outputsOnTheWay;
};

class DescriptorShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(DescriptorShare, GivesTheJobsAndTheNamersRoom) {
  const ShareCase& c = GetParam();
  const DescriptorBudget budget(c.openFiles);
  const std::size_t jobs = budget.jobsFor(c.wantedJobs);
  EXPECT_EQ(jobs, c.jobs);
  EXPECT_EQ(budget.outputsOnTheWay(jobs), c.outputsOnTheWay);
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorShare,
                         ::testing::Values(ShareCase{"NoLimit", SIZE_MAX, 256, 256, OutputNamer::kMaxOutputs},
                                           ShareCase{"Debian", 1024, 8, 8, OutputNamer::kMaxOutputs},
                                           ShareCase{"Container", 256, 256, 11, 39},
                                           ShareCase{"Small", 64, 8, 2, 6},
                                           ShareCase{"RoomForOnePicture", 30, 8, 1, 0},
                                           ShareCase{"BelowWhatTheRestKeeps", 10, 8, 1, 0}),
                         t::NamedAfterCase());

// Whatever the limit and the jobs asked for, the pictures in hand, the outputs on
// their way and what the rest of the program keeps fit in it together, once it has
// room for one picture at all.
TEST(DescriptorShare, NeverBooksMoreThanTheLimit) {
  for (std::size_t openFiles = DescriptorBudget::kForTheRest + DescriptorBudget::kPerPicture;
       openFiles <= 2048; ++openFiles) {
    for (const std::size_t wanted : {1, 2, 3, 8, 64, 256}) {
      const DescriptorBudget budget(openFiles);
      const std::size_t jobs = budget.jobsFor(wanted);
      const std::size_t booked = DescriptorBudget::kForTheRest + budget.heldByJobs(jobs) +
                                 budget.outputsOnTheWay(jobs) * DescriptorBudget::kPerOutputOnItsWay;
      ASSERT_LE(booked, openFiles) << openFiles << " open files, " << wanted << " jobs asked for";
      ASSERT_GE(jobs, 1U);
      ASSERT_LE(jobs, wanted);
    }
  }
}

}  // namespace
}  // namespace maskpair
