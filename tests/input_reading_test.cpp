// How the built tool reads its inputs. What is not a regular file is turned away
// without being opened: opening a FIFO lets its blocked writer go, and opening a
// device can act on the device, both outside the chosen folder. inotify on each
// entry's target tells whether anything opened it; a writer blocked on a FIFO must
// still be blocked after the run. A link to a regular file still converts. And a
// read that fails part way through a file is told as such, not as damage.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "messages/messages.h"
#include "platform/file_window.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = testing;

// A process blocked in opening a FIFO for writing, as a program that hands data to
// a reader waits for one.
class BlockedWriter {
 public:
  explicit BlockedWriter(const std::string& fifo) : fifo_(fifo) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ::_exit(fd >= 0 ? 0 : 1);
    }
  }
  ~BlockedWriter() {
    if (pid_ <= 0) return;
    // A reader of our own lets the writer go, so that nothing is left behind.
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    if (reader >= 0) ::close(reader);
  }
  BlockedWriter(const BlockedWriter&) = delete;
  BlockedWriter& operator=(const BlockedWriter&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether its open has returned, which only a reader's open makes it do.
  bool wasLetGo() {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) pid_ = 0;
    return ended != 0;
  }

 private:
  std::string fifo_;
  pid_t pid_ = -1;
};

// Counts the opens of one file, whatever name they go through.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return watch_ >= 0; }
  int opens() const {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return count;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int watch_ = -1;
};

// What stands under the name x.png in the chosen folder.
enum class Kind {
  Fifo,                 // x.png itself, with a writer blocked on it
  LinkToFifoOutside,    // a link to a FIFO elsewhere, with a writer blocked on it
  LinkToCharDevice,     // a link to a node of the null device elsewhere
  BlockDevice,          // x.png a node of a block device
  Socket,               // x.png a listening socket
  LinkToRegularOutside  // a link to a PNG file elsewhere: converts
};

struct EntryCase {
  const char* name;
  Kind kind;
};

class UnopenedEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(UnopenedEntry, IsTurnedAwayWithoutBeingOpened) {
  const EntryCase& c = GetParam();
  t::TempDir chosen;
  t::TempDir elsewhere;
  const std::string entry = chosen.file("x.png");
  const std::string outside = elsewhere.file("target");
  // The target whose opens count: x.png itself, or what its link leads to.
  std::string target = entry;
  int listening = -1;
  switch (c.kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0); break;
    case Kind::LinkToFifoOutside:
      ASSERT_EQ(::mkfifo(outside.c_str(), 0644), 0);
      target = outside;
      break;
    case Kind::LinkToCharDevice:
    case Kind::BlockDevice: {
      const bool isChar = c.kind == Kind::LinkToCharDevice;
      const std::string node = isChar ? outside : entry;
      // The null device (1, 3) and the first loop device (7, 0): opening the node of
      // its own that the test makes is seen by no one else's watch.
      const mode_t type = isChar ? S_IFCHR : S_IFBLK;
      if (::mknod(node.c_str(), type | 0600, isChar ? ::makedev(1, 3) : ::makedev(7, 0)) != 0) {
        if (t::runningInCi() && errno == EPERM && ::geteuid() == 0) FAIL() << "mknod refused to root";
        GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
      }
      target = node;
      break;
    }
    case Kind::Socket: {
      listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(entry.size(), sizeof address.sun_path);
      std::memcpy(address.sun_path, entry.c_str(), entry.size() + 1);
      ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(listening, 1), 0);
      break;
    }
    case Kind::LinkToRegularOutside:
      t::writeBytes(outside, t::zeroPng(3, 2, 8, 6));
      target = outside;
      break;
  }
  if (target != entry) {
    ASSERT_EQ(::symlink(target.c_str(), entry.c_str()), 0);
  }

  const bool withWriter = c.kind == Kind::Fifo || c.kind == Kind::LinkToFifoOutside;
  std::unique_ptr<BlockedWriter> writer;
  if (withWriter) {
    writer = std::make_unique<BlockedWriter>(target);
    ASSERT_TRUE(writer->started());
    ::usleep(50 * 1000);  // long enough for it to be in its open; if not, the open waits for it
    ASSERT_FALSE(writer->wasLetGo()) << "the writer ended before the tool ran";
  }
  const OpenWatch watch(target);
  ASSERT_TRUE(watch.watching() || c.kind == Kind::Socket);

  t::ToolRun run;
  run.workingDir = chosen.path();
  run.input = chosen.path() + "\n";
  const t::ToolResult result = t::runTool(run);
  if (listening >= 0) ::close(listening);

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, t::japanese::announcement(chosen.path()) + std::string(t::japanese::kFinished));
  if (c.kind == Kind::LinkToRegularOutside) {
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(t::fileExists(chosen.file("out/x.bmp")));
    EXPECT_EQ(watch.opens(), 1) << "read once, through its link";
    return;
  }
  EXPECT_EQ(result.err, t::causeLine("x.png", messages::cause::kNotRegularFile) + "\n");
  EXPECT_FALSE(t::folderExists(chosen.file("out")));
  if (watch.watching()) {
    EXPECT_EQ(watch.opens(), 0) << "something opened " << target;
  }
  if (writer) {
    EXPECT_FALSE(writer->wasLetGo()) << "the tool's open let the FIFO's writer go";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnopenedEntry,
                         ::testing::Values(EntryCase{"Fifo", Kind::Fifo},
                                           EntryCase{"LinkToFifoOutside", Kind::LinkToFifoOutside},
                                           EntryCase{"LinkToCharDevice", Kind::LinkToCharDevice},
                                           EntryCase{"BlockDevice", Kind::BlockDevice},
                                           EntryCase{"Socket", Kind::Socket},
                                           EntryCase{"LinkToRegularOutside", Kind::LinkToRegularOutside}),
                         t::NamedAfterCase());

// ---------------------------------------------------------------------------
// A read that fails part way

// Runs the tool over `folder` with every read of exactly `count` bytes failing with
// EIO, as a disk's bad block does (the tool reads a large file's first bytes with a
// small read and the rest in windows of that size); its standard error.
std::string runWithReadsFailing(const std::string& folder, std::uint32_t count) {
  t::Launch launch;
  launch.chosen = folder;
  launch.errorFile = folder + ".err";
  launch.refusals = {{__NR_read, 2, count, EIO, t::ArgumentTest::Equals}};
  const t::Ending ending = t::runToEnd(launch);
  if (ending.exitStatus != 0) {
    return "ended with status " + std::to_string(ending.exitStatus) + ", signal " +
           std::to_string(ending.signal);
  }
  const t::Bytes err = t::readBytes(launch.errorFile);
  ::unlink(launch.errorFile.c_str());
  return std::string(err.begin(), err.end());
}

// A picture stored in more bytes than one window holds, so that it is read in several.
t::Bytes pictureOfManyWindows() {
  std::vector<t::Bgra> pixels(std::size_t{512} * 512);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto noise = static_cast<std::uint32_t>(i * 2654435761U);
    pixels[i] = {static_cast<std::uint8_t>(noise >> 24), static_cast<std::uint8_t>(noise >> 16),
                 static_cast<std::uint8_t>(noise >> 8), 255};
  }
  return t::encodePng(t::rgbaPicture(512, 512, pixels));
}

TEST(ReadFailure, PartWayIsToldAsAFileThatCannotBeReadNotAsDamage) {
  t::TempDir folder;
  const t::Bytes large = pictureOfManyWindows();
  ASSERT_GT(large.size(), 2 * kMaxFileWindowBytes);
  t::writeBytes(folder.file("x.png"), large);
  t::writeBytes(folder.file("small.png"), t::zeroPng(3, 2, 8, 6));  // read in one window of its size

  const std::string err = runWithReadsFailing(folder.path(), static_cast<std::uint32_t>(kMaxFileWindowBytes));
  EXPECT_EQ(err, t::causeLine("x.png", messages::cause::kCannotRead) + "\n");
  EXPECT_TRUE(t::fileExists(folder.file("out/small.bmp")));
  EXPECT_FALSE(t::fileExists(folder.file("out/x.bmp")));
}

}  // namespace
}  // namespace maskpair
