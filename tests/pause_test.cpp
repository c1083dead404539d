// The built tool on a pseudo-terminal, as a person at a terminal meets it: the
// browser's prompt, the pause after a normal run, and the terminal left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/files.h"
#include "tests/support/locales.h"
#include "tests/support/message_texts.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

namespace japanese = testing::japanese;

constexpr int kPatienceMs = 10000;  // upper bound for anything the tool is expected to do

long long nowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The tool running with a new pseudo-terminal as its controlling terminal, standard
// input and standard error; standard output goes to a pipe of its own, so that what
// the run prints can be told apart from the prompts. The test plays the person at
// the keyboard through the terminal's master side.
class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() {
    if (child_ > 0 && !exited_) {
      ::kill(child_, SIGKILL);
      int status = 0;
      ::waitpid(child_, &status, 0);
    }
    for (int fd : {master_, slave_, out_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Starts the tool in `workingDir` under the locale `lcAll`. False when no terminal
  // or process could be had.
  bool start(const std::string& workingDir, const std::string& lcAll) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return false;
    const std::string slaveName = name;
    // Held open here too, so that the terminal's settings can be read after the tool ends.
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return false;
    termios mode{};
    if (::tcgetattr(slave_, &mode) != 0) return false;
    mode.c_lflag |= ICANON | ECHO | ISIG;  // a terminal as a shell leaves it
    if (::tcsetattr(slave_, TCSANOW, &mode) != 0) return false;
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;

    const std::string tool = testing::toolPath();
    child_ = ::fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      ::setsid();  // a session of its own, so that the terminal becomes its controlling one
      const int terminal = ::open(slaveName.c_str(), O_RDWR);
      if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(126);
      ::dup2(terminal, STDIN_FILENO);
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(terminal, STDERR_FILENO);
      for (int signalNumber : {SIGINT, SIGPIPE, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signalNumber, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (::chdir(workingDir.c_str()) != 0) ::_exit(127);
      ::setenv("LC_ALL", lcAll.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(outPipe[1]);
    out_ = outPipe[0];
    return true;
  }

  // Keys pressed by the person at the terminal.
  void type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Waits until the terminal has shown `text`, for at most `timeoutMs`.
  bool waitForScreen(const std::string& text, int timeoutMs = kPatienceMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (screen_.find(text) == std::string::npos) {
      const long long left = deadline - nowMs();
      if (left <= 0 || exited_) {
        takeWhatIsThere();
        return screen_.find(text) != std::string::npos;
      }
      pump(static_cast<int>(left));
    }
    takeWhatIsThere();
    return true;
  }

  // Waits for the tool to end, for at most `timeoutMs`; true once it has.
  bool waitForExit(int timeoutMs = kPatienceMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (!exited_) {
      const long long left = deadline - nowMs();
      if (left <= 0) return false;
      pump(static_cast<int>(left));
    }
    takeWhatIsThere();  // the last of the screen
    return true;
  }

  // The terminal's settings as the tool left them.
  termios mode() const {
    termios current{};
    ::tcgetattr(slave_, &current);
    return current;
  }

  // Whatever the tool left unread on the terminal's input, partial lines included.
  std::string unreadInput() {
    termios raw = mode();
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<std::size_t>(n));
    return left;
  }

  const std::string& screen() const { return screen_; }
  const std::string& out() const { return stdout_; }
  bool exited() const { return exited_; }
  int exitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  int signal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

 private:
  // Reads whatever the terminal and the output pipe have, waiting at most `timeoutMs`
  // for the first of them; false when nothing came. The end of the output pipe is the
  // end of the tool.
  bool pump(int timeoutMs) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {out_, POLLIN, 0}};
    const int nfds = out_ >= 0 ? 2 : 1;
    if (::poll(fds, static_cast<nfds_t>(nfds), timeoutMs) <= 0) return false;
    bool progress = false;
    char buffer[4096];
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        screen_.append(buffer, static_cast<std::size_t>(n));
        progress = true;
      }
    }
    if (nfds == 2 && fds[1].revents != 0) {
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n > 0) {
        stdout_.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(out_);
        out_ = -1;
        while (::waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
        }
        exited_ = true;
      }
      progress = true;
    }
    return progress;
  }

  // Takes in everything that is there already. The tool writes its output before a
  // prompt, so once the prompt is seen the output is complete up to that point.
  void takeWhatIsThere() {
    while (pump(0)) {
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int out_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string screen_;
  std::string stdout_;
};

bool hasFlags(const termios& mode, tcflag_t flags) {
  return (mode.c_lflag & flags) == flags;
}

class OnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testing::resolvedPath(temp_.path());
    folder_ = top_ + "/pictures";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    testing::writeBytes(folder_ + "/a.png", testing::encodePng(testing::rgbaPicture(1, 1, {{1, 2, 3, 255}})));
  }

  // Starts the tool, waits for the browser's prompt and names the folder; true once
  // the pause's prompt is on the screen.
  bool reachPause(TerminalSession& session, const std::string& lcAll = "C.UTF-8") {
    if (!session.start(top_, lcAll)) return false;
    if (!session.waitForScreen(std::string(japanese::kBrowserTitle))) return false;
    session.type(folder_ + "\n");
    return session.waitForScreen(std::string(japanese::kPausePrompt));
  }

  std::string normalOutput() const {
    return japanese::announcement(folder_) + std::string(japanese::kFinished);
  }

  testing::TempDir temp_;
  std::string top_;
  std::string folder_;
};

TEST_F(OnTerminal, NormalRunWaitsForOneKeyAndRestoresTheTerminal) {
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  // Everything of the run is printed before the pause; the prompts are not part of it.
  EXPECT_EQ(session.out(), normalOutput());
  EXPECT_FALSE(session.waitForExit(300)) << "ended without a key";
  EXPECT_FALSE(hasFlags(session.mode(), ICANON)) << "no single-key mode while waiting";
  EXPECT_FALSE(hasFlags(session.mode(), ECHO));

  session.type("a");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), normalOutput());
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO | ISIG));
  EXPECT_EQ(session.unreadInput(), "");
  EXPECT_TRUE(testing::fileExists(folder_ + "/out/a.bmp"));
}

struct KeyCase {
  const char* label;
  std::string bytes;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.label;
}

class MultiByteKey : public OnTerminal, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MultiByteKey, IsTakenWhole) {
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  session.type(GetParam().bytes);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
  // Nothing of the key may be left for the shell that reads the terminal next.
  EXPECT_EQ(session.unreadInput(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, MultiByteKey,
                         ::testing::Values(KeyCase{"UpArrow", "\x1b[A"}, KeyCase{"F5", "\x1b[15~"},
                                           KeyCase{"Hiragana", "あ"}),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                           return std::string(param.param.label);
                         });

TEST_F(OnTerminal, InterruptDuringThePauseRestoresTheTerminal) {
  TerminalSession session;
  ASSERT_TRUE(reachPause(session)) << session.screen();
  session.type("\x03");  // Ctrl-C: the terminal sends SIGINT
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.signal(), SIGINT);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO | ISIG));
}

TEST_F(OnTerminal, BrowserPromptsOnTheTerminalNotOnStandardOutput) {
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "C.UTF-8"));
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
  EXPECT_FALSE(session.exited());
  EXPECT_EQ(session.out(), "");
  session.type("\n");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.out(), "");
}

struct EarlyEndCase {
  const char* label;
  std::string line;  // typed at the browser's prompt; {top} stands for the test's folder
  std::string out;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
  *os << c.label;
}

class EndsWithoutPause : public OnTerminal, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EndsWithoutPause, NoKeyNeeded) {
  const EarlyEndCase& c = GetParam();
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "C.UTF-8"));
  ASSERT_TRUE(session.waitForScreen(std::string(japanese::kBrowserTitle))) << session.screen();
  std::string line = c.line;
  if (const auto at = line.find("{top}"); at != std::string::npos) line.replace(at, 5, top_);
  session.type(line + "\n");
  ASSERT_TRUE(session.waitForExit()) << "waited for a key: " << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), c.out);
  EXPECT_EQ(session.screen().find(std::string(japanese::kPausePrompt)), std::string::npos);
  EXPECT_TRUE(hasFlags(session.mode(), ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EndsWithoutPause,
    ::testing::Values(EarlyEndCase{"Cancel", "", ""},
                      EarlyEndCase{"NoSuchFolder", "{top}/missing", std::string(japanese::kPathError)},
                      EarlyEndCase{"RegularFile", "{top}/pictures/a.png", std::string(japanese::kPathError)}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& param) { return std::string(param.param.label); });

TEST_F(OnTerminal, PromptsUnderShiftJisAreTheStoredBytes) {
  MASKPAIR_REQUIRE_LOCALE("ja_JP.SJIS");
  TerminalSession session;
  ASSERT_TRUE(session.start(top_, "ja_JP.SJIS"));
  ASSERT_TRUE(session.waitForScreen(std::string(messages::kBrowserTitle))) << session.screen();
  session.type(folder_ + "\n");
  ASSERT_TRUE(session.waitForScreen(std::string(messages::kPausePrompt))) << session.screen();
  session.type(" ");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.out(), std::string(messages::kAnnouncementBeforePath) + folder_ +
                               std::string(messages::kAnnouncementAfterPath) +
                               std::string(messages::kFinished));
}

}  // namespace
}  // namespace maskpair
