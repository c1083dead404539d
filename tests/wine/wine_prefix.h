#pragma once
// A wine prefix of the test run's own, and Windows programs started in it as a
// user would start them: a Japanese locale (code page 932) unless told otherwise,
// on a given X display.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace maskpair::testing {

// The locale a program runs in; wine takes the ANSI code page from it: ja_JP.UTF-8
// 932, en_US.UTF-8 1252, ko_KR.UTF-8 949 (the machine must have the locale).
inline constexpr char kJapaneseLocale[] = "ja_JP.UTF-8";

// What one Windows program did. Standard output and error go to files, not pipes:
// wine's own background processes may inherit the handles and outlive the program,
// and a pipe would then never end.
struct WineResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // the program's exit code, or -1 when it was killed
  bool timedOut = false;
};

// A Windows program running under wine, ended and collected by finish().
class WineProcess {
 public:
  WineProcess(pid_t pid, std::string outPath, std::string errPath);
  WineProcess(WineProcess&& other) noexcept;
  WineProcess& operator=(WineProcess&&) = delete;
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;
  ~WineProcess();

  // Waits up to `milliseconds` for the program to end; true once it has.
  bool waitFor(int milliseconds);
  // Waits up to `seconds` (then kills it) and returns what it did.
  WineResult finish(int seconds);

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string outPath_;
  std::string errPath_;
};

class WinePrefix {
 public:
  WinePrefix() = default;
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix() { stop(); }

  // Finds wine, makes the prefix for X display `display` and starts its wineserver;
  // on failure returns false and says why in `problem`.
  bool create(const std::string& display, std::string& problem);
  // Ends every program of the prefix and its wineserver, and waits until they are gone.
  void stop();

  // C:\users\<user>\Desktop, as Windows programs see the desktop folder.
  std::string windowsDesktop() const { return "C:\\users\\" + user_ + "\\Desktop"; }
  // Makes the desktop folder a link to `folder`; false when that failed.
  bool pointDesktopAt(const std::string& folder) const;
  // Makes the shell take `windowsPath` as the desktop folder (the top of the folder
  // browser), or its own desktop folder again for ""; false when that failed.
  bool setDesktopPath(const std::string& windowsPath) const;
  // The user's profile folder, C:\users\<user>, as a path on this side.
  std::string userFolder() const;

  // Starts `exe` in `workingDir` in the locale `lang`, with `input` on its standard
  // input (then its end), its output into files in `ioDir`.
  WineProcess start(const std::string& exe, const std::string& workingDir, const std::string& input,
                    const std::string& ioDir, const std::string& lang = kJapaneseLocale) const;

 private:
  // Runs a program of wine with nothing on its standard streams; true when it ended with 0.
  bool runToEnd(const std::vector<std::string>& argv, int seconds) const;
  void setEnvironment(const std::string& lang) const;  // in a child, before exec

  TempDir root_;  // holds the prefix and the home folder wine links its shell folders to
  std::string wine_;
  std::string wineserver_;
  std::string display_;
  std::string user_;
  bool serverStarted_ = false;
};

}  // namespace maskpair::testing
