#pragma once
// The built tool with a new pseudo-terminal as its controlling terminal, as a person
// at a terminal meets it. Which standard streams are the terminal is chosen per run;
// the others are pipes of their own, so that what the run prints can be told apart
// from what the terminal shows. The test plays the person through the master side.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

namespace maskpair::testing {

inline constexpr int kPatienceMs = 10000;  // upper bound for anything the tool is expected to do

struct TerminalRun {
  std::string workingDir;
  std::vector<std::string> arguments;  // the tool's command line after its name
  std::string lcAll = "C.UTF-8";
  bool inputIsTerminal = true;  // else a pipe carrying `pipedInput`, then its end
  std::string pipedInput;
  bool outIsTerminal = false;  // else a pipe, read into out()
  bool errIsTerminal = true;   // else a pipe, read into err()
  // Standard input as `< /dev/tty` gives it: the terminal opened again, for reading only.
  bool inputReadOnly = false;
  // The terminal set non-blocking (O_NONBLOCK) before the tool starts, as some parents leave it.
  bool nonBlocking = false;
  // Set on top of the test's environment; DISPLAY and WAYLAND_DISPLAY are removed first.
  std::vector<std::pair<std::string, std::string>> environment;
  unsigned short columns = 80;  // the terminal's width
  // A command the tool is started by, its path and arguments following (a shell that
  // starts it as a background job, say); none when empty.
  std::vector<std::string> prefix;
};

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Starts the tool as `run` says. False when no terminal or process could be had.
  bool start(const TerminalRun& run);
  // The same, the folder `workingDir`, every stream but standard output on the terminal.
  bool start(const std::string& workingDir, const std::string& lcAll);

  // Keys pressed by the person at the terminal.
  void type(const std::string& keys);
  // A signal sent to the tool by another program.
  void sendSignal(int signalNumber);
  // The person makes the terminal `columns` wide.
  void resize(unsigned short columns);
  // Waits until the terminal has shown `text`, for at most `timeoutMs`.
  bool waitForScreen(const std::string& text, int timeoutMs = kPatienceMs);
  // Waits for the tool to end, for at most `timeoutMs`; true once it has.
  bool waitForExit(int timeoutMs = kPatienceMs);

  // The terminal's settings as the tool left them.
  termios mode() const;
  // Whatever the tool left unread on the terminal's input, partial lines included.
  std::string unreadInput();

  const std::string& screen() const { return screen_; }
  const std::string& out() const { return out_.text; }
  const std::string& err() const { return err_.text; }
  bool exited() const { return exited_; }
  int exitStatus() const;
  int signal() const;

 private:
  struct Collected {
    int fd = -1;
    std::string text;
  };
  bool pump(int timeoutMs);
  void takeWhatIsThere();
  void checkExit();

  int master_ = -1;
  int slave_ = -1;
  int input_ = -1;  // the writing end of a piped standard input
  Collected out_;
  Collected err_;
  pid_t child_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string screen_;
};

}  // namespace maskpair::testing
