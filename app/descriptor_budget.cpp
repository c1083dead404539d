/*
 * Shares out the open-file limit in whole numbers: the job count is settled first, and the
 * pictures ahead and the outputs on their way are then worked out from it.
 */
#include "app/descriptor_budget.h"

#include <algorithm>
#include <cstdint>

#include "platform/output_namer.h"

namespace maskpair {

// With a limit of 256, 232 files are available and half is 116: 16 wanted jobs shrink to 11 (110
// files), which may have 23 pictures in hand (115 files) and leave 117 files for outputs.
std::size_t DescriptorBudget::jobsFor(std::size_t wanted) const {
  if (openFiles_ == SIZE_MAX) return std::max<std::size_t>(1, wanted);
  const std::size_t half = available() / 2;
  std::size_t jobs = std::max<std::size_t>(1, wanted);
  while (jobs > 1 && jobs * kPicturesAheadPerJob * kPerPicture > half) --jobs;
  return jobs;
}

std::size_t DescriptorBudget::picturesAhead(std::size_t jobs) const {
  if (jobs <= 1) return 1;
  const std::size_t least = jobs * kPicturesAheadPerJob;
  if (openFiles_ == SIZE_MAX) return std::max(least, kMostPicturesAhead);
  // jobsFor leaves room for the least in half of what is available.
  return std::max(least, std::min(kMostPicturesAhead, available() / 2 / kPerPicture));
}

std::size_t DescriptorBudget::outputsOnTheWay(std::size_t jobs) const {
  if (openFiles_ == SIZE_MAX) return OutputNamer::kMaxOutputs;
  const std::size_t held = heldByJobs(jobs);
  const std::size_t left = available() > held ? available() - held : 0;
  return std::min(left / kPerOutputOnItsWay, OutputNamer::kMaxOutputs);
}

}  // namespace maskpair
