// The folder named on a line of standard input, through the built binary: a line
// longer than any path is refused after at most that much is read, whatever comes
// after it, and a standard input that its parent made non-blocking is waited on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/address_sanitizer.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/monotonic_clock.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;

class FolderLine : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures_ = t::resolvedPath(work_.path()) + "/pictures";
    ASSERT_EQ(::mkdir(pictures_.c_str(), 0755), 0);
    t::writeTestPictures(pictures_);
  }

  t::TempDir work_;
  std::string pictures_;
};

// Standard input that never ends a line: the path error once a path's length is
// read, even with the memory of a small machine, and no exception out of the tool.
TEST_F(FolderLine, EndlessInputIsRefusedAsNoPath) {
  t::ToolRun run;
  run.workingDir = work_.path();
  run.inputKind = t::InputKind::DevNull;
  // The sanitizer reserves terabytes of address space, so only its allocator is limited.
  const std::string limit = kUnderAddressSanitizer ? "" : "prlimit --as=1500000000 -- ";
  if (kUnderAddressSanitizer) run.environment.emplace_back("ASAN_OPTIONS", "max_allocation_size_mb=64");
  run.prefix = {"sh", "-c", limit + "\"$@\" < /dev/zero", "sh"};
  run.timeoutSeconds = 30;
  const t::ToolResult result = t::runTool(run);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, t::expectedPathErrorUtf8());
  EXPECT_FALSE(t::folderExists(pictures_ + "/out"));
}

// Only the first line counts, and a line too long for a path is no path, even when a
// folder follows it; a folder's path just under the limit is still taken.
TEST_F(FolderLine, TooLongALineIsNoPath) {
  struct Case {
    const char* label;
    std::string input;
    bool converts;
  };
  const std::string slashes(PATH_MAX, '/');  // a folder's name, spelt far too long
  const std::vector<Case> cases = {
      {"slashes before the folder", slashes + pictures_ + "\n", false},
      {"a long line, then the folder", std::string(PATH_MAX + 10, 'x') + "\n" + pictures_ + "\n", false},
      {"a megabyte without a line feed", std::string(1 << 20, 'x'), false},
      {"slashes up to the limit", std::string(PATH_MAX - 1 - pictures_.size(), '/') + pictures_ + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    t::removeTree(pictures_ + "/out");
    t::ToolRun run;
    run.workingDir = work_.path();
    run.input = c.input;
    const t::ToolResult result = t::runTool(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.converts ? t::expectedRunOutputUtf8(pictures_) : t::expectedPathErrorUtf8());
    if (c.converts) t::expectBmpsOfTestPictures(pictures_);
    EXPECT_EQ(t::folderExists(pictures_ + "/out"), c.converts);
  }
}

// Whether `pid` sits in a call that waits for input: what a tool that waits for its
// line does, and what one that takes "nothing yet" for an empty line never does.
bool waitingForInput(pid_t pid) {
  const t::Bytes text = t::readBytes("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (std::sscanf(std::string(text.begin(), text.end()).c_str(), "%ld", &number) != 1) return false;
  for (const long waiting : {static_cast<long>(SYS_read), static_cast<long>(SYS_ppoll),
#ifdef SYS_poll
                             static_cast<long>(SYS_poll),
#endif
                             static_cast<long>(SYS_pselect6)}) {
    if (number == waiting) return true;
  }
  return false;
}

enum class Channel { Pipe, Socket };

struct NonBlockingCase {
  const char* label;
  Channel channel;
};

class NonBlockingInput : public FolderLine, public ::testing::WithParamInterface<NonBlockingCase> {};

// The parent sets O_NONBLOCK on the pipe it hands over (as some runtimes do) and
// writes the folder only once the tool is waiting for it.
TEST_P(NonBlockingInput, IsWaitedOnForTheLine) {
  int channel[2];
  if (GetParam().channel == Channel::Socket) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
  } else {
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
  }
  ASSERT_EQ(::fcntl(channel[0], F_SETFL, ::fcntl(channel[0], F_GETFL) | O_NONBLOCK), 0);
  const std::string outFile = work_.file("out.txt");
  const pid_t pid = t::startChild({t::toolPath()}, [&] {
    ::dup2(channel[0], STDIN_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    if (::chdir(work_.path().c_str()) != 0) return false;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
  });
  ASSERT_GE(pid, 0);
  ::close(channel[0]);
  bool ended = false;
  int status = 0;
  const long long deadline = t::nowMs() + 20000;
  while (!waitingForInput(pid) && t::nowMs() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    ::usleep(2000);
  }
  EXPECT_FALSE(ended) << "ended before the folder came";
  ::signal(SIGPIPE, SIG_IGN);  // a tool that ended has no reader left for the line
  const std::string line = pictures_ + "\n";
  EXPECT_EQ(::write(channel[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(channel[1]);
  if (!ended) {
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const t::Bytes out = t::readBytes(outFile);
  EXPECT_EQ(std::string(out.begin(), out.end()), t::expectedRunOutputUtf8(pictures_));
  t::expectBmpsOfTestPictures(pictures_);
}

INSTANTIATE_TEST_SUITE_P(Channels, NonBlockingInput,
                         ::testing::Values(NonBlockingCase{"Pipe", Channel::Pipe},
                                           NonBlockingCase{"Socket", Channel::Socket}),
                         t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
