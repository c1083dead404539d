#include "tests/wine/wine_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/requirements.h"

namespace maskpair::testing {
namespace {

// The copies of the template lie beside it, named after it with this and six letters.
constexpr char kCopySuffix[] = "-copy-";

// What finds wine and runs it, its server and its programs, as the scripts do.
std::string wineRun() {
  return repositoryRoot() + "/scripts/wine-run.sh";
}

std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Files of a prefix that wine only ever reads: the programs, libraries and tables of
// its Windows folder. Its .ini files it rewrites in place, so those are copied, like
// everything outside that folder (the registry, the user's folders).
bool onlyRead(const std::string& relative) {
  return relative.rfind("prefix/drive_c/windows/", 0) == 0 && !endsWith(relative, ".ini");
}

// Copies the tree `from` into the existing folder `to`, with files wine only reads
// as hard links; links that point into `from` point into `to` in the copy.
bool copyPrefixTree(const std::string& from, const std::string& to, const std::string& relative = "") {
  DIR* folder = ::opendir((from + relative).c_str());
  if (folder == nullptr) return false;
  bool copied = true;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string inner = relative + "/" + name;
    const std::string source = from + inner;
    const std::string target = to + inner;
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) {
      copied = false;
    } else if (S_ISDIR(status.st_mode)) {
      copied =
          ::mkdir(target.c_str(), status.st_mode & 07777) == 0 && copyPrefixTree(from, to, inner) && copied;
    } else if (S_ISLNK(status.st_mode)) {
      char link[PATH_MAX];
      const ssize_t length = ::readlink(source.c_str(), link, sizeof link - 1);
      std::string pointsAt(link, length > 0 ? static_cast<std::size_t>(length) : 0);
      if (pointsAt.rfind(from + "/", 0) == 0) pointsAt = to + pointsAt.substr(from.size());
      copied = length > 0 && ::symlink(pointsAt.c_str(), target.c_str()) == 0 && copied;
    } else if (!onlyRead(inner.substr(1)) || ::link(source.c_str(), target.c_str()) != 0) {
      // A copy too where the folder takes no hard links.
      writeBytes(target, readBytes(source));
      copied = ::chmod(target.c_str(), status.st_mode & 07777) == 0 && copied;
    }
  }
  ::closedir(folder);
  return copied;
}

// Starts `argv` with its standard streams on the given files; -1 when fork failed.
// `environment` runs in the child before exec.
pid_t spawn(const std::vector<std::string>& argv, const std::string& workingDir, const std::string& inPath,
            const std::string& outPath, const std::string& errPath,
            const std::function<void()>& environment) {
  return startChild(argv, [&] {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) return false;
    redirectStandardStreams(in, out, err);
    if (::chdir(workingDir.c_str()) != 0) return false;
    environment();
    return true;
  });
}

}  // namespace

WineProcess::WineProcess(pid_t pid, std::string outPath, std::string errPath)
    : pid_(pid), outPath_(std::move(outPath)), errPath_(std::move(errPath)) {
  // glibc 2.36 declares pidfd_open without C linkage for C++, so the system call itself.
  if (pid_ > 0) pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

WineProcess::WineProcess(WineProcess&& other) noexcept
    : pid_(other.pid_),
      pidFd_(other.pidFd_),
      ended_(other.ended_),
      status_(other.status_),
      outPath_(std::move(other.outPath_)),
      errPath_(std::move(other.errPath_)) {
  other.pid_ = -1;
  other.pidFd_ = -1;
}

WineProcess::~WineProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  if (pidFd_ >= 0) ::close(pidFd_);
}

bool WineProcess::waitFor(int milliseconds) {
  if (ended_ || pid_ <= 0) return true;
  if (pidFd_ < 0) return false;
  pollfd ended{pidFd_, POLLIN, 0};
  if (::poll(&ended, 1, milliseconds) <= 0) return false;
  ended_ = ::waitpid(pid_, &status_, 0) == pid_;
  return ended_;
}

WineResult WineProcess::finish(int seconds) {
  WineResult result;
  if (pid_ <= 0) return result;
  if (!waitFor(seconds * 1000)) {
    result.timedOut = true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    ended_ = true;
  }
  if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
  result.out = asText(readBytes(outPath_));
  result.err = asText(readBytes(errPath_));
  return result;
}

bool makePrefixTemplate(const std::string& folder, std::string& problem) {
  // The template of an earlier run, and the copies that tests killed at their timeout
  // left behind, each with the wineserver that may still run there.
  const auto removeWithServer = [](const std::string& made) {
    WinePrefix left;
    std::string ignored;
    if (fileExists(made + "/prefix") && left.findWine(made + "/prefix", made + "/home", ignored)) {
      left.runToEnd({wineRun(), "--server", "-k"}, 30);
    }
    removeTree(made);
  };
  removeWithServer(folder);
  const std::size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash);
  const std::string copyPrefix = folder.substr(slash == std::string::npos ? 0 : slash + 1) + kCopySuffix;
  for (const std::string& name : listFolder(parent)) {
    if (name.rfind(copyPrefix, 0) == 0) removeWithServer(parent + "/" + name);
  }
  WinePrefix prefix;
  if (::mkdir(folder.c_str(), 0755) != 0) {
    problem = "cannot make " + folder;
    return false;
  }
  if (!prefix.findWine(folder + "/prefix", folder + "/home", problem) || !prefix.startServer(problem))
    return false;
  if (!prefix.runToEnd({wineRun(), "wineboot", "-i"}, 120)) {
    problem = "wineboot -i could not make the prefix";
    return false;
  }
  prefix.stop();  // the server writes the registry out as it ends
  return true;
}

WinePrefix::~WinePrefix() {
  stop();
  if (!copy_.empty()) removeTree(copy_);
}

bool WinePrefix::findWine(std::string prefix, std::string home, std::string& problem) {
  prefix_ = std::move(prefix);
  home_ = std::move(home);
  // The server works in the prefix's folder, so that comes first; wineboot fills it.
  ::mkdir(prefix_.c_str(), 0755);
  ::mkdir(home_.c_str(), 0755);
  if (!runToEnd({wineRun(), "--check"}, 30)) {
    problem = "wine64 is not installed (scripts/build-windows.sh installs it)";
    return false;
  }
  return true;
}

bool WinePrefix::startServer(std::string& problem) {
  // A server of its own that stays for the whole test, started with nothing on its
  // standard streams: the processes it keeps (services, devices) then hold none of
  // a test's files.
  if (!runToEnd({wineRun(), "--server", "-p"}, 30)) {
    problem = "wineserver -p did not start";
    return false;
  }
  serverStarted_ = true;
  return true;
}

bool WinePrefix::create(const std::string& display, std::string& problem) {
  display_ = display;
  const char* variable = std::getenv(kPrefixTemplateVariable);
  const std::string made = variable != nullptr ? variable : "";
  if (!made.empty() && fileExists(made + "/prefix/system.reg")) {
    // Beside the template, where its files can be linked to.
    std::string copy = made + kCopySuffix + "XXXXXX";
    if (::mkdtemp(copy.data()) == nullptr) {
      problem = "cannot make a folder beside " + made;
      return false;
    }
    copy_ = copy;
    if (!copyPrefixTree(made, copy_)) {
      problem = "cannot copy the prefix " + made;
      return false;
    }
    if (!findWine(copy_ + "/prefix", copy_ + "/home", problem) || !startServer(problem)) return false;
  } else {
    if (!findWine(root_.file("prefix"), root_.file("home"), problem) || !startServer(problem)) return false;
    if (!runToEnd({wineRun(), "wineboot", "-i"}, 120)) {
      problem = "wineboot -i could not make the prefix";
      return false;
    }
  }
  for (const std::string& name : listFolder(prefix_ + "/drive_c/users")) {
    if (name != "Public") user_ = name;
  }
  if (user_.empty()) {
    problem = "the prefix has no user folder";
    return false;
  }
  return true;
}

void WinePrefix::stop() {
  if (!serverStarted_) return;
  serverStarted_ = false;
  runToEnd({wineRun(), "--server", "-k"}, 30);
  runToEnd({wineRun(), "--server", "-w"}, 60);
}

bool WinePrefix::pointDesktopAt(const std::string& folder) const {
  const std::string desktop = userFolder() + "/Desktop";
  // A new prefix has either a folder or a link to the home folder there.
  if (::unlink(desktop.c_str()) != 0) removeTree(desktop);
  return ::symlink(folder.c_str(), desktop.c_str()) == 0;
}

std::string WinePrefix::userFolder() const {
  return prefix_ + "/drive_c/users/" + user_;
}

bool WinePrefix::shareAsFileServer(const std::string& server, const std::string& share,
                                   const std::string& folder) const {
  const std::string servers = prefix_ + "/dosdevices/unc";
  ::mkdir(servers.c_str(), 0755);
  ::mkdir((servers + "/" + server).c_str(), 0755);
  return ::symlink(folder.c_str(), (servers + "/" + server + "/" + share).c_str()) == 0;
}

bool WinePrefix::mapDrive(char letter, const std::string& folder) const {
  return ::symlink(folder.c_str(), (prefix_ + "/dosdevices/" + std::string(1, letter) + ":").c_str()) == 0;
}

bool WinePrefix::setUserRegistryString(const std::string& key, const std::string& name,
                                       const std::string& value) const {
  // On a loaded machine wine's reg was seen to fail at once, once in a full run of the
  // suite; it is tried again a few times before the case is called failed.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (runToEnd({wineRun(), "reg", "add", "HKCU\\" + key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"},
                 60)) {
      return true;
    }
    ::usleep(250000);
  }
  return false;
}

WineProcess WinePrefix::start(const std::string& exe, const std::string& workingDir, const std::string& input,
                              const std::string& ioDir,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::vector<std::string>& arguments) const {
  const std::string inPath = ioDir + "/stdin";
  writeText(inPath, input);
  const std::string outPath = ioDir + "/stdout";
  const std::string errPath = ioDir + "/stderr";
  std::vector<std::string> command = {wineRun(), exe};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(command, workingDir, inPath, outPath, errPath, [this, &environment] {
    setEnvironment();
    for (const auto& [variable, value] : environment) ::setenv(variable.c_str(), value.c_str(), 1);
  });
  return WineProcess(pid, outPath, errPath);
}

WineProcess WinePrefix::startOnTerminal(const std::string& exe, const std::string& workingDir,
                                        const std::string& terminalPath,
                                        const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {wineRun(), exe};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(command, workingDir, terminalPath, terminalPath, terminalPath, [this] {
    // A session of its own with the terminal as its controlling one, so that a key
    // such as Ctrl+C reaches it as it reaches a program started in a terminal.
    ::setsid();
    ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    setEnvironment();
  });
  return WineProcess(pid, "/dev/null", "/dev/null");
}

bool WinePrefix::runToEnd(const std::vector<std::string>& argv, int seconds) const {
  const pid_t pid = spawn(argv, prefix_, "/dev/null", "/dev/null", "/dev/null", [this] { setEnvironment(); });
  const WineResult result = WineProcess(pid, "/dev/null", "/dev/null").finish(seconds);
  return result.exitStatus == 0;
}

void WinePrefix::setEnvironment() const {
  ::setenv("WINEPREFIX", prefix_.c_str(), 1);
  // wine links the prefix's shell folders to folders of the home folder.
  ::setenv("HOME", home_.c_str(), 1);
  // The prefix made once is made without a display: wineboot needs none.
  if (display_.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  // A Japanese user: wine takes code page 932 from the locale, which LC_ALL or
  // LC_CTYPE of the test's own environment would override.
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  // wine-run.sh sets how wine runs (WINEDEBUG, WINEDLLOVERRIDES) where the caller did not.
  for (const char* name :
       {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "WINEPATH", "WINEDEBUG", "WINEDLLOVERRIDES",
        "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    ::unsetenv(name);
  }
}

}  // namespace maskpair::testing
