#include "platform/linux/terminal_pause.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/ending_signals.h"
#include "platform/linux/read_waiting.h"
#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

// How long the rest of one key's bytes may take to follow its first.
constexpr int kKeyBytesGapMs = 100;

// What a signal handler needs to put the terminal back; plain data, set before the
// handlers are installed.
volatile sig_atomic_t gRestoreArmed = 0;
int gRestoreFd = -1;
termios gSavedMode{};

void restoreAndReraise(int signalNumber) {
  if (gRestoreArmed != 0) ::tcsetattr(gRestoreFd, TCSANOW, &gSavedMode);
  endAsTheSignalWould(signalNumber);
}

// The prompt is a courtesy: a failure to show it must not keep the pause from working.
void writeText(int fd, std::string_view text) {
  if (fd < 0) return;
  writeAll(fd, {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
}

}  // namespace

void pauseForKey(int inputFd, int promptFd, std::string_view promptText) {
  termios saved{};
  if (!::isatty(inputFd) || ::tcgetattr(inputFd, &saved) != 0) return;

  gSavedMode = saved;
  gRestoreFd = inputFd;
  gRestoreArmed = 1;
  // Whatever signal ends the program meanwhile, the terminal is put back first.
  static struct sigaction previous[NSIG];
  struct sigaction action {};
  action.sa_handler = restoreAndReraise;
  sigfillset(&action.sa_mask);
  forEachEndingSignal([&action](int signalNumber) {
    ::sigaction(signalNumber, nullptr, &previous[signalNumber]);
    // One the program was started with ignored (or ignores itself) ends nothing.
    if (previous[signalNumber].sa_handler != SIG_IGN) ::sigaction(signalNumber, &action, nullptr);
  });

  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(inputFd, TCSAFLUSH, &raw);
  // Only now the prompt: the switch above throws away keys typed before it, so a key
  // pressed after the prompt appeared must not be able to arrive ahead of the switch.
  writeText(promptFd, promptText);

  char key = 0;
  readWaiting(inputFd, &key, 1);
  // A key such as an arrow or a Japanese character sends several bytes; take them
  // all, so that none is left for the shell after the program ends. Waited for with
  // poll, which a non-blocking terminal obeys as a blocking one does.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(inputFd, TCSANOW, &raw);
  char rest[64];
  for (;;) {
    pollfd more{inputFd, POLLIN, 0};
    const int ready = ::poll(&more, 1, kKeyBytesGapMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || ::read(inputFd, rest, sizeof rest) <= 0) break;
  }

  ::tcsetattr(inputFd, TCSANOW, &saved);
  gRestoreArmed = 0;
  forEachEndingSignal([](int signalNumber) { ::sigaction(signalNumber, &previous[signalNumber], nullptr); });
  writeText(promptFd, "\n");
}

}  // namespace maskpair
