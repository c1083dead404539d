#pragma once
// A wine prefix of the test's own, and Windows programs started in it as a user
// would start them: a Japanese locale (code page 932), on a given X display.
//
// Making a prefix takes wine several seconds, so a test run makes one first
// (makePrefixTemplate, a CTest fixture) and every test starts from a copy of it, in
// which the files wine only reads are hard links.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace maskpair::testing {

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

// The environment variable that names the prefix made once for the test run.
inline constexpr char kPrefixTemplateVariable[] = "MASKPAIR_WINE_PREFIX_TEMPLATE";

// Makes a new prefix in `folder` (emptied first) for tests to copy, and ends its
// wineserver; on failure returns false and says why in `problem`.
bool makePrefixTemplate(const std::string& folder, std::string& problem);

class WinePrefix {
 public:
  WinePrefix() = default;
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix();

  // Finds wine, makes the prefix for X display `display` (a copy of the one that
  // kPrefixTemplateVariable names, when it names one) and starts its wineserver; on
  // failure returns false and says why in `problem`.
  bool create(const std::string& display, std::string& problem);
  // Ends every program of the prefix and its wineserver, and waits until they are gone.
  void stop();

  // C:\users\<user>\Desktop, as Windows programs see the desktop folder.
  std::string windowsDesktop() const { return "C:\\users\\" + user_ + "\\Desktop"; }
  // Makes the desktop folder a link to `folder`; false when that failed.
  bool pointDesktopAt(const std::string& folder) const;
  // The user's profile folder, C:\users\<user>, as a path on this side.
  std::string userFolder() const;
  // Makes `folder` the share \\`server`\`share` of a file server, as wine finds one
  // (a link in the prefix's dosdevices/unc); false when that failed.
  bool shareAsFileServer(const std::string& server, const std::string& share,
                         const std::string& folder) const;
  // Makes `folder` the root of the drive `letter` (a link in the prefix's
  // dosdevices); false when that failed.
  bool mapDrive(char letter, const std::string& folder) const;

  // Sets the string `name` of the key HKEY_CURRENT_USER\`key` to `value` (with wine's
  // reg); false when that failed.
  bool setUserRegistryString(const std::string& key, const std::string& name, const std::string& value) const;

  // Starts `exe` with `arguments` in `workingDir` with `input` on its standard input
  // (then its end), its output into files in `ioDir`; `environment` is set on top of
  // the prefix's own (WINEDEBUG, say).
  WineProcess start(const std::string& exe, const std::string& workingDir, const std::string& input,
                    const std::string& ioDir,
                    const std::vector<std::pair<std::string, std::string>>& environment = {},
                    const std::vector<std::string>& arguments = {}) const;
  // Starts `exe` with `arguments` in `workingDir` with every standard stream on the
  // terminal `terminalPath` (a pseudo-terminal's slave), which wine makes its console;
  // the result then holds no output.
  WineProcess startOnTerminal(const std::string& exe, const std::string& workingDir,
                              const std::string& terminalPath,
                              const std::vector<std::string>& arguments = {}) const;

 private:
  friend bool makePrefixTemplate(const std::string& folder, std::string& problem);

  // Takes `prefix` and `home` as the prefix's folders, and makes sure wine is there;
  // false when it is missing.
  bool findWine(std::string prefix, std::string home, std::string& problem);
  // Starts the prefix's wineserver, which stays until stop().
  bool startServer(std::string& problem);
  // Runs a program of wine with nothing on its standard streams; true when it ended with 0.
  bool runToEnd(const std::vector<std::string>& argv, int seconds) const;
  void setEnvironment() const;  // in a child, before exec

  TempDir root_;  // the home folder wine links its shell folders to, and the prefix without a template
  std::string prefix_;
  std::string home_;
  std::string copy_;  // the copy of the template, beside it, removed at the end
  std::string display_;
  std::string user_;
  bool serverStarted_ = false;
};

}  // namespace maskpair::testing
