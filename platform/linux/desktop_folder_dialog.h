#pragma once
// The folder browser in desktop form: a modal folder chooser of the desktop
// (zenity or kdialog), run as a separate program whose answer is read from a pipe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace maskpair {

enum class DialogProgram { Zenity, Kdialog };

// What decides whether and which dialog is shown: the user's environment.
struct DesktopSession {
  bool graphical = false;   // DISPLAY or WAYLAND_DISPLAY names a display that answers,
                            // or one in a form that is not probed
  bool kde = false;         // XDG_CURRENT_DESKTOP names KDE
  std::string searchPath;   // PATH
  bool utf8Locale = false;  // the codeset of the user's locale is UTF-8
};

// The session as the process's environment and locale describe it (after setlocale).
DesktopSession currentDesktopSession();

struct DialogLaunch {
  std::string program;            // absolute path of the dialog program
  std::vector<std::string> argv;  // argv[0] is the program's own name
  // Variables set for the dialog only, as "NAME=value", on top of the environment.
  std::vector<std::string> extraEnvironment;
};

// The dialog to run, or nothing when there is no graphical session or neither
// program is on the search path: kdialog first on a KDE desktop, zenity first
// elsewhere, the other one when the first is missing. `utf8Title` is the title in
// UTF-8, `startFolder` the absolute folder the dialog opens in.
std::optional<DialogLaunch> planFolderDialog(const DesktopSession& session, std::string_view utf8Title,
                                             const std::string& startFolder);

// How the dialog program ended, and what it wrote on standard output and error.
struct DialogAnswer {
  bool exited = false;  // ended by exit, not by a signal, and could be started at all
  int exitCode = -1;
  std::string output;
  std::string errorOutput;  // its first 64 KiB
};

// True when the dialog ended without ever being shown: its toolkit could not open the
// display (a server that refuses this user, say, or a name only the toolkit reads).
// zenity then exits with 1, as for a cancel, and says so on standard error.
bool dialogCouldNotBeShown(const DialogAnswer& answer);

// The browser's answer for what the dialog did: exit 0 with the absolute path of an
// existing folder -> Chosen (through folderChoiceFromItem); exit 1 -> Cancelled;
// anything else (another code, a signal, "(null)", a name that is no folder) -> NoPath.
FolderChoice folderChoiceFromDialog(const DialogAnswer& answer);

// Runs the dialog (stdin on /dev/null, stdout and stderr into pipes) and waits for it.
DialogAnswer runFolderDialog(const DialogLaunch& launch);

// The whole desktop browser: nothing when no dialog can be shown, or when the one
// started could not be (dialogCouldNotBeShown), so that the caller falls back to the
// console form; otherwise the dialog's answer. `sjisTitle` is the
// title as the tool stores it (Shift-JIS); the dialog opens in the current folder.
std::optional<FolderChoice> browseForFolderOnDesktop(std::string_view sjisTitle);

}  // namespace maskpair
