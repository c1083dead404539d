#pragma once
// Progress of a long batch, at the foot of a terminal: "done/total name".

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console.h"

namespace maskpair {

// Stands between the batch and its console. Where standard error is a terminal and
// the batch is still running half a second after it began, a status line shows how
// many of its pictures have had their outcome told, of how many, and the name being
// converted; it is redrawn at most ten times a second, from a thread of its own
// (or, without one, whenever the batch moves on). Every line written through it
// first erases the status line, so that what the batch says reads exactly as without
// it, and a short run never shows it at all.
class ProgressLine : public Console {
 public:
  ProgressLine(Console& console, std::size_t total);
  // Erases the line: call it, or finish, before anything is written to the console
  // directly (the closing text, the pause).
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void writeOut(std::initializer_list<TextPiece> pieces) override;
  void writeErr(std::initializer_list<TextPiece> pieces) override;

  // `name` (as the batch names it to the user) is being converted now.
  void converting(const std::string& name);
  // The outcome of one more picture has been told.
  void told();
  // Stops drawing and erases the line.
  void finish();

  // How long a batch runs before the line appears, and how often it is redrawn.
  static constexpr std::chrono::milliseconds kFirstShownAfter{500};
  static constexpr std::chrono::milliseconds kRedrawnEvery{100};

 private:
  // With the lock held.
  void drawWhenDue();
  void erase();
  void tick();

  Console& console_;
  const bool shown_;  // the console shows a status line at all
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
  bool ending_ = false;
  std::size_t done_ = 0;
  const std::size_t total_;
  std::string name_;
  bool drawn_ = false;   // the line is on the terminal now
  bool changed_ = true;  // what it would show differs from what it shows
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace maskpair
