/*
 * Holds changed files until they have been left alone long enough, then hands them out as a batch
 * in the order of their last saves. Failures are held back for the quiet time too, so that a new
 * change to the file can cancel them before they are told. The caller passes in the time and asks
 * for the next due time to know how long to sleep.
 */
#include "app/watch_schedule.h"

#include <algorithm>

namespace maskpair {

void WatchSchedule::changed(const File& file, Clock::time_point now) {
  lastChange_ = now;
  // A new change to a file whose conversion failed: the failure was a picture caught
  // half written, most likely, and the next conversion tells what is true.
  failures_.erase(file);
  Waiting& waiting = waiting_[file];
  // Order 0 marks a new entry: a file saved again keeps the time of its first change, from which
  // the longest wait counts.
  if (!waiting.saved && waiting.order == 0) waiting.since = now;
  waiting.last = now;
}

void WatchSchedule::saved(const File& file, Clock::time_point now) {
  changed(file, now);
  Waiting& waiting = waiting_[file];
  waiting.saved = true;
  waiting.order = ++nextOrder_;
}

void WatchSchedule::writing(const File& file, Clock::time_point now) {
  changed(file, now);
  Waiting& waiting = waiting_[file];
  waiting.saved = false;
  if (waiting.order == 0) waiting.order = ++nextOrder_;
}

void WatchSchedule::removed(const File& file) {
  waiting_.erase(file);
}

void WatchSchedule::forget(std::size_t folder) {
  // Keys sort by folder first, so one folder's files lie side by side.
  const auto first = waiting_.lower_bound({folder, std::string()});
  auto last = first;
  while (last != waiting_.end() && last->first.first == folder) ++last;
  waiting_.erase(first, last);
}

std::vector<WatchSchedule::File> WatchSchedule::takeDue(Clock::time_point now) {
  std::vector<std::pair<std::uint64_t, File>> due;
  if (now < nextDue()) return {};
  for (auto entry = waiting_.begin(); entry != waiting_.end();) {
    // Even in a due batch, a file still being written or changed too recently stays for a later
    // one.
    if (!entry->second.saved || now - entry->second.last < quiet_) {
      ++entry;
      continue;
    }
    due.emplace_back(entry->second.order, entry->first);
    entry = waiting_.erase(entry);
  }
  std::sort(due.begin(), due.end());
  std::vector<File> files;
  files.reserve(due.size());
  for (auto& [order, file] : due) files.push_back(std::move(file));
  return files;
}

WatchSchedule::Clock::time_point WatchSchedule::nextDue() const {
  Clock::time_point oldest = Clock::time_point::max();
  Clock::time_point firstQuiet = Clock::time_point::max();
  for (const auto& [file, waiting] : waiting_) {
    if (!waiting.saved) continue;
    oldest = std::min(oldest, waiting.since);
    firstQuiet = std::min(firstQuiet, waiting.last + quiet_);
  }
  // With a quiet time of 50 and a longest wait of 200, files saved at 0, 30 and 60 are due at 110:
  // the first is quiet at 50, but the burst ends later.
  if (oldest == Clock::time_point::max()) return oldest;
  // Whichever comes first, but never before one of them has been left alone for `quiet`.
  return std::max(firstQuiet, std::min(lastChange_ + quiet_, oldest + longest_));
}

void WatchSchedule::failed(const File& file, RecordedConsole said, Clock::time_point now) {
  failures_[file] = {std::move(said), now, ++nextOrder_};
}

std::vector<WatchSchedule::Failure> WatchSchedule::takeFailuresDue(Clock::time_point now) {
  std::vector<std::pair<std::uint64_t, Failure>> due;
  for (auto held = failures_.begin(); held != failures_.end();) {
    // The hold counts from the latest failure, since a repeated one replaces the entry.
    if (now - held->second.at < quiet_) {
      ++held;
      continue;
    }
    due.push_back({held->second.order, {held->first, std::move(held->second.said)}});
    held = failures_.erase(held);
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Failure> failures;
  failures.reserve(due.size());
  for (auto& [order, failure] : due) failures.push_back(std::move(failure));
  return failures;
}

WatchSchedule::Clock::time_point WatchSchedule::nextFailureDue() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [file, held] : failures_) next = std::min(next, held.at + quiet_);
  return next;
}

}  // namespace maskpair
