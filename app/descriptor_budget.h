#pragma once
// The one share-out of the files the process may have open at once: what the rest of
// the program keeps, the pictures converted side by side (each with those converted
// ahead of their turn), and the outputs on their way to their names.

#include <cstddef>

namespace maskpair {

class DescriptorBudget {
 public:
  // Kept for the rest of the program: the standard streams, the folders entered and
  // listed, the dialog's pipes, the console, and whatever libraries open.
  static constexpr std::size_t kForTheRest = 24;
  // A picture in hand holds its input, its output folder while it is opened, and its
  // output written but not named (the file, its folder and a named temporary's mark).
  static constexpr std::size_t kPerPicture = 5;
  // How many pictures a job may have converted ahead of the one being told, its own
  // among them, at the least; where the limit leaves room, the jobs together run
  // ahead as far as kMostPicturesAhead (the memory budget bounds them too), so that
  // workers are not held up by a teller waiting for one slow picture.
  static constexpr std::size_t kPicturesAheadPerJob = 2;
  static constexpr std::size_t kMostPicturesAhead = 64;
  // An output on its way holds its file, its folder and a named temporary's mark.
  static constexpr std::size_t kPerOutputOnItsWay = 3;

  // Under a limit of `openFiles` at once (SIZE_MAX: none).
  explicit DescriptorBudget(std::size_t openFiles) : openFiles_(openFiles) {}

  // How many of `wanted` jobs fit, at least one: side by side, they take at most half
  // of what the rest of the program leaves, so that outputs can be on their way too.
  std::size_t jobsFor(std::size_t wanted) const;
  // How many outputs may be on their way with `jobs` at work in what is left (none:
  // each is named before the next picture is read).
  std::size_t outputsOnTheWay(std::size_t jobs) const;

  // How many pictures `jobs` at work may have in hand at once, converted ahead of the
  // one being told.
  std::size_t picturesAhead(std::size_t jobs) const;
  // What `jobs` at work hold at most.
  std::size_t heldByJobs(std::size_t jobs) const {
    return jobs <= 1 ? kPerPicture : picturesAhead(jobs) * kPerPicture;
  }

 private:
  std::size_t available() const { return openFiles_ > kForTheRest ? openFiles_ - kForTheRest : 0; }
  const std::size_t openFiles_;
};

}  // namespace maskpair
