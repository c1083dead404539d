#include "platform/linux/desktop_folder_dialog.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/linux/console_folder_browser.h"
#include "platform/linux/display_probe.h"
#include "platform/linux/program_search.h"
#include "platform/linux/sjis_text.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool namesKde(const std::string& desktops) {
  const std::vector<std::string> names = colonSeparated(desktops);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& desktop) { return strcasecmp(desktop.c_str(), "KDE") == 0; });
}

std::vector<std::string> dialogArguments(DialogProgram program, std::string_view utf8Title,
                                         const std::string& startFolder) {
  const std::string title(utf8Title);
  if (program == DialogProgram::Kdialog) {
    std::vector<std::string> argv = {"kdialog", "--getexistingdirectory"};
    if (!startFolder.empty()) argv.push_back(startFolder);
    argv.insert(argv.end(), {"--title", title});
    return argv;
  }
  std::vector<std::string> argv = {"zenity", "--file-selection", "--directory", "--title=" + title};
  // The trailing slash makes GTK open inside the folder, with nothing selected, so
  // that confirming at once gives that folder; without it GTK opens its "Recent" view.
  if (!startFolder.empty()) {
    argv.push_back("--filename=" + startFolder + (startFolder.back() == '/' ? "" : "/"));
  }
  return argv;
}

std::string currentFolderPath() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

// The dialog's environment: the user's, with `extra` replacing variables of the same name.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string current = *entry;
    const std::string name = current.substr(0, current.find('='));
    bool replaced = false;
    for (const std::string& setting : extra) {
      if (setting.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) merged.push_back(current);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A folder path is far shorter; anything beyond this is not an answer worth keeping.
constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024;

// Starts the dialog with standard input on /dev/null and standard output and error
// on `outputFd` and `errorFd`; its process id, or -1 when it could not be started.
pid_t spawnDialog(const DialogLaunch& launch, int outputFd, int errorFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dialog must not eat the console's input, and its own chatter (GTK, dconf,
  // Qt warnings) has no place on the user's console: it is read only to learn
  // whether the dialog could be shown at all.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The tool ignores SIGXFSZ for itself; the dialog starts with ordinary signals.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStrings = launch.argv;
  std::vector<std::string> environment = mergedEnvironment(launch.extraEnvironment);
  std::vector<char*> argv = pointersTo(argvStrings);
  std::vector<char*> envp = pointersTo(environment);

  pid_t child = -1;
  const int spawned =
      ::posix_spawn(&child, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? child : -1;
}

// Reads the dialog's standard output and error until both end. Both are read as
// they come, so that a dialog that chatters much never waits on a full pipe while
// the answer is awaited.
void readToTheEnd(int outputFd, int errorFd, DialogAnswer& answer) {
  pollfd streams[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* texts[2] = {&answer.output, &answer.errorOutput};
  char buffer[4096];
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        streams[i].fd = -1;  // poll passes over a negative descriptor
        continue;
      }
      if (texts[i]->size() < kMaxAnswerBytes) texts[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

// Waits for the dialog to end and notes how it did.
void recordEnding(pid_t child, DialogAnswer& answer) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  answer.exited = WIFEXITED(status);
  if (answer.exited) answer.exitCode = WEXITSTATUS(status);
}

}  // namespace

DesktopSession currentDesktopSession() {
  DesktopSession session;
  // A display whose server cannot be reached shows no dialog, and the dialog's failure
  // there would look like a cancel; such a session is asked on the console instead.
  const std::string x = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  session.graphical = (!x.empty() && probeXDisplay(x) != DisplayState::Unreachable) ||
                      (!wayland.empty() && probeWaylandDisplay(wayland, variable("XDG_RUNTIME_DIR")) !=
                                               DisplayState::Unreachable);
  session.kde = namesKde(variable("XDG_CURRENT_DESKTOP"));
  const char* path = std::getenv("PATH");
  session.searchPath = path != nullptr ? path : "/bin:/usr/bin";  // execvp's default
  const char* codeset = nl_langinfo(CODESET);
  session.utf8Locale =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  return session;
}

std::optional<DialogLaunch> planFolderDialog(const DesktopSession& session, std::string_view utf8Title,
                                             const std::string& startFolder) {
  if (!session.graphical) return std::nullopt;
  const DialogProgram order[2] = {
      session.kde ? DialogProgram::Kdialog : DialogProgram::Zenity,
      session.kde ? DialogProgram::Zenity : DialogProgram::Kdialog,
  };
  for (DialogProgram program : order) {
    const char* name = program == DialogProgram::Kdialog ? "kdialog" : "zenity";
    std::optional<std::string> found = findOnPath(session.searchPath, name);
    if (!found) continue;
    DialogLaunch launch;
    launch.program = *found;
    launch.argv = dialogArguments(program, utf8Title, startFolder);
    // In a locale that is not UTF-8 zenity cannot read the Japanese title and exits
    // with 255; a UTF-8 locale for the dialog alone leaves the user's own untouched.
    if (!session.utf8Locale) launch.extraEnvironment.push_back("LC_ALL=C.UTF-8");
    return launch;
  }
  return std::nullopt;
}

FolderChoice folderChoiceFromDialog(const DialogAnswer& answer) {
  if (!answer.exited) return {FolderChoiceKind::NoPath, {}};
  if (answer.exitCode == 1) return {FolderChoiceKind::Cancelled, {}};
  if (answer.exitCode != 0) return {FolderChoiceKind::NoPath, {}};
  std::string item = answer.output;
  if (!item.empty() && item.back() == '\n') item.pop_back();
  // The dialogs answer with an absolute path; anything else, such as zenity's
  // "(null)" for a name it cannot show, must not be read relative to the current folder.
  if (item.empty() || item[0] != '/') return {FolderChoiceKind::NoPath, {}};
  if (item.find('\0') != std::string::npos || item.find('\n') != std::string::npos)
    return {FolderChoiceKind::NoPath, {}};
  return folderChoiceFromItem(item.c_str());
}

bool dialogCouldNotBeShown(const DialogAnswer& answer) {
  // GTK's words when it cannot open the display; it then exits with 1.
  return answer.exited && answer.exitCode == 1 &&
         answer.errorOutput.find("cannot open display") != std::string::npos;
}

DialogAnswer runFolderDialog(const DialogLaunch& launch) {
  DialogAnswer answer;
  int answerPipe[2];
  if (::pipe2(answerPipe, O_CLOEXEC) != 0) return answer;
  UniqueFd answerRead(answerPipe[0]);
  UniqueFd answerWrite(answerPipe[1]);
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return answer;
  UniqueFd errorRead(errorPipe[0]);
  UniqueFd errorWrite(errorPipe[1]);

  const pid_t child = spawnDialog(launch, answerWrite.get(), errorWrite.get());
  // The dialog holds the only writing ends now: its exit is the end of both.
  answerWrite.reset();
  errorWrite.reset();
  if (child < 0) return answer;
  readToTheEnd(answerRead.get(), errorRead.get(), answer);
  answerRead.reset();
  errorRead.reset();
  recordEnding(child, answer);
  return answer;
}

std::optional<FolderChoice> browseForFolderOnDesktop(std::string_view sjisTitle) {
  const std::optional<DialogLaunch> launch =
      planFolderDialog(currentDesktopSession(), sjisToUtf8(sjisTitle), currentFolderPath());
  if (!launch) return std::nullopt;
  const DialogAnswer answer = runFolderDialog(*launch);
  if (dialogCouldNotBeShown(answer)) return std::nullopt;
  return folderChoiceFromDialog(answer);
}

}  // namespace maskpair
