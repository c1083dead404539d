// The progress line: on a real terminal, the built binary with a picture held up by
// a lease; and the line itself on a console that records what it is asked to draw,
// where its timing and its order can be checked without a terminal.

#include "app/progress_line.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/batch_expectations.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/small_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;
namespace ja = maskpair::testing::japanese;

std::string announced(const std::string& folder) {
  return ja::announcement(folder);
}
const std::string kFinished(ja::kFinished);

class ProgressOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = work_.file("many");
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    for (const char* name : {"a.png", "b.png", "c.png"})
      t::writeBytes(folder_ + "/" + name, t::smallPicturePng());
    // A folder of a picture's name, which the batch passes over and the count leaves out.
    ASSERT_EQ(::mkdir((folder_ + "/sub.png").c_str(), 0755), 0);
  }
  void expectConverted() const {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
      EXPECT_EQ(t::readBytes(folder_ + "/out/" + name), t::smallPictureBmp()) << name;
    }
  }

  t::TempDir work_;
  std::string folder_;
};

// On a terminal, a batch held up past half a second shows "done/total name", which
// is erased before the closing text; the run's own lines read as without it.
TEST_F(ProgressOnATerminal, IsShownOnATerminalWhileTheBatchIsHeldUp) {
  for (const bool withPaths : {true, false}) {
    SCOPED_TRACE(withPaths ? "with a path" : "with the folder on standard input");
    t::HeldFile held(folder_ + "/b.png");
    MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
    t::TerminalSession session;
    t::TerminalRun run;
    run.workingDir = work_.path();
    if (withPaths) {
      run.arguments = {"many"};
    } else {
      run.inputIsTerminal = false;
      run.pipedInput = folder_ + "\n";
    }
    ASSERT_TRUE(session.start(run));
    ASSERT_TRUE(session.waitForScreen("/3 b.png\x1b[K")) << session.screen();
    held.release();
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitStatus(), 0);
    expectConverted();
    // Erased last: nothing of it is left on the line the shell's prompt comes to.
    const std::string& screen = session.screen();
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << screen;
    EXPECT_EQ(session.out(), (withPaths ? announced("many") : t::expectedRunOutputUtf8(folder_)) +
                                 (withPaths ? kFinished : ""));
    t::removeTree(folder_ + "/out");
  }
}

// The terminal narrowed while the line shows: the line, rewrapped onto three rows, is
// erased whole (the cursor back up to its first row) and drawn again to the new width.
TEST_F(ProgressOnATerminal, IsErasedWholeAndDrawnAgainWhenTheTerminalNarrows) {
  const std::string name = std::string(90, 'w') + ".png";
  t::writeBytes(folder_ + "/" + name, t::smallPicturePng());
  t::HeldFile held(folder_ + "/" + name);
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = work_.path();
  run.arguments = {"many/" + name};
  run.columns = 100;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(session.waitForScreen("0/1 many/" + std::string(90, 'w') + "\x1b[K")) << session.screen();
  const std::size_t before = session.screen().size();
  session.resize(40);
  // 99 columns on rows of 40: three rows to erase, then 39 columns of it again.
  ASSERT_TRUE(session.waitForScreen("\r\x1b[2A\x1b[J\r0/1 many/" + std::string(30, 'w') + "\x1b[K"))
      << session.screen().substr(before);
  held.release();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  const std::string& screen = session.screen();
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << screen;
}

// A run in the background of a shell with job control draws no line over the
// terminal that the job in the foreground (the shell's prompt) has.
TEST_F(ProgressOnATerminal, IsNotDrawnFromTheBackground) {
  t::HeldFile held(folder_ + "/b.png");
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = work_.path();
  run.arguments = {"many"};
  run.prefix = {"sh", "-c", "set -m; \"$@\" & wait $!", "sh"};
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(t::pollUntil([&] { return held.asked(); })) << "the tool never opened the held file";
  // Longer than a line would wait to appear: the run is past it whatever the machine's speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  held.release();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.screen().find('\x1b'), std::string::npos) << session.screen();
  expectConverted();
}

// Standard error that is a file or a pipe never gets the line, however long the run.
TEST_F(ProgressOnATerminal, NeverGoesIntoAPipe) {
  t::HeldFile held(folder_ + "/b.png");
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  t::TerminalSession session;
  t::TerminalRun run;
  run.workingDir = work_.path();
  run.arguments = {"many"};
  run.errIsTerminal = false;
  ASSERT_TRUE(session.start(run));
  ASSERT_TRUE(t::pollUntil([&] { return held.asked(); })) << "the tool never opened the held file";
  // Longer than a line would wait to appear: the run is past it whatever the machine's speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  held.release();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.err(), "");
  EXPECT_EQ(session.screen().find('\x1b'), std::string::npos) << session.screen();
  expectConverted();
}

// ---------------------------------------------------------------------------------
// The line itself, on a console that records each call with the time it came.

class StatusConsole : public Console {
 public:
  struct Event {
    std::string what;  // "draw 1/3 b.png", "erase", "out ...", "err ..."
    std::chrono::steady_clock::time_point at;
  };

  void writeOut(std::initializer_list<TextPiece> pieces) override { record("out", pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { record("err", pieces); }
  bool showsStatusLine() const override { return true; }
  void drawStatusLine(std::initializer_list<TextPiece> pieces) override { record("draw", pieces); }
  void eraseStatusLine() override { record("erase", {}); }

  std::vector<Event> events() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  bool drew(const std::string& text) const {
    for (const Event& event : events()) {
      if (event.what == "draw " + text) return true;
    }
    return false;
  }

 private:
  // The line calls it from the batch's thread and from its ticker.
  void record(const char* kind, std::initializer_list<TextPiece> pieces) {
    std::string what = kind;
    for (const TextPiece& piece : pieces)
      what += (&piece == pieces.begin() ? " " : "") + std::string(piece.bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({what, std::chrono::steady_clock::now()});
  }

  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Nothing is drawn in the first half second, however soon there is something to
// show; then the line shows how many have been told, of how many, and the name now
// being converted, and the count moves on as pictures are told.
TEST(ProgressLineDrawing, WaitsHalfASecondThenShowsTheCountAsItMovesOn) {
  StatusConsole console;
  const auto before = std::chrono::steady_clock::now();
  ProgressLine line(console, 3);
  line.converting("a.png");
  ASSERT_TRUE(t::pollUntil([&] { return console.drew("0/3 a.png"); }));
  EXPECT_GE(console.events().front().at - before, ProgressLine::kFirstShownAfter);
  line.told();
  line.converting("b.png");
  ASSERT_TRUE(t::pollUntil([&] { return console.drew("1/3 b.png"); }));
  line.told();
  line.converting("c.png");
  ASSERT_TRUE(t::pollUntil([&] { return console.drew("2/3 c.png"); }));
  line.finish();
  EXPECT_EQ(console.events().back().what, "erase");
}

// Whatever is written while the line shows comes after the line is erased, and the
// line is drawn again after it: a cause line, the closing text, either stream.
TEST(ProgressLineDrawing, IsErasedBeforeEveryLineWrittenAndDrawnAgainAfter) {
  StatusConsole console;
  ProgressLine line(console, 2);
  line.converting("bad.png");
  ASSERT_TRUE(t::pollUntil([&] { return console.drew("0/2 bad.png"); }));
  line.writeErr({verbatimText("bad.png: a cause")});
  line.told();
  line.converting("b.png");
  ASSERT_TRUE(t::pollUntil([&] { return console.drew("1/2 b.png"); }));
  line.writeOut({verbatimText("the closing text")});
  line.finish();
  const std::vector<StatusConsole::Event> events = console.events();
  bool drawn = false;
  std::vector<std::string> written;
  for (const StatusConsole::Event& event : events) {
    if (event.what.rfind("draw", 0) == 0) drawn = true;
    if (event.what == "erase") drawn = false;
    if (event.what.rfind("out", 0) == 0 || event.what.rfind("err", 0) == 0) {
      EXPECT_FALSE(drawn) << event.what << " written over the line";
      written.push_back(event.what);
    }
  }
  EXPECT_EQ(written, (std::vector<std::string>{"err bad.png: a cause", "out the closing text"}));
  EXPECT_FALSE(drawn) << "the line stays after the run";
}

}  // namespace
}  // namespace maskpair
