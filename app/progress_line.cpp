/*
 * Passes a batch's output on to its console and keeps a status line out of its way. Written text
 * first erases the line, while a new name or count only marks it as changed. The helper thread's
 * loop, or the batch's own calls where no thread runs, then draws it once due, with mutex_
 * guarding what both threads touch.
 */
#include "app/progress_line.h"

#include "platform/helper_thread.h"

namespace maskpair {

ProgressLine::ProgressLine(Console& console, std::size_t total)
    : console_(console),
      shown_(console.showsStatusLine()),
      start_(std::chrono::steady_clock::now()),
      total_(total) {
  // Without a thread the line is drawn as the batch moves on; a picture that takes
  // long then shows the line only after it.
  if (shown_) ticker_ = startHelperThread([this] { tick(); });
}

ProgressLine::~ProgressLine() {
  finish();
}

void ProgressLine::writeOut(std::initializer_list<TextPiece> pieces) {
  const std::lock_guard<std::mutex> lock(mutex_);
  erase();
  console_.writeOut(pieces);
}

void ProgressLine::writeErr(std::initializer_list<TextPiece> pieces) {
  const std::lock_guard<std::mutex> lock(mutex_);
  erase();
  console_.writeErr(pieces);
}

void ProgressLine::converting(const std::string& name) {
  if (!shown_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  name_ = name;
  changed_ = true;
  if (!ticker_.joinable()) drawWhenDue();
}

void ProgressLine::told() {
  if (!shown_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  changed_ = true;
  if (!ticker_.joinable()) drawWhenDue();
}

// The lock is released before the join: tick needs it to see ending_ and leave, so joining with it
// held would never return. A second call, as from the destructor, finds no thread to join.
void ProgressLine::finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    erase();
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void ProgressLine::drawWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  const bool due = changed_ || (drawn_ && console_.statusLineOutdated());
  // A line drawn at 520 ms is not redrawn before 620 ms; after an erase only the first limit
  // holds.
  if (ending_ || !due || now - start_ < kFirstShownAfter || (drawn_ && now - lastDrawn_ < kRedrawnEvery))
    return;
  const std::string counts = std::to_string(done_) + "/" + std::to_string(total_) + " ";
  console_.drawStatusLine({sjisText(counts), verbatimText(name_)});
  drawn_ = true;
  changed_ = false;
  lastDrawn_ = now;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  console_.eraseStatusLine();
  drawn_ = false;
  changed_ = true;  // to be drawn again, after what was written
}

void ProgressLine::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    wake_.wait_for(lock, kRedrawnEvery);
    drawWhenDue();
  }
}

}  // namespace maskpair
