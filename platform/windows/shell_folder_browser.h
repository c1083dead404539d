#pragma once
// The Windows shell's own folder browser.

#include <string_view>

#include "platform/platform.h"

namespace maskpair {

// Shows the shell's modal folder browser titled sjisTitle (Shift-JIS, shown through
// the ANSI code page) with the desktop at the top, and gives the chosen folder's
// file-system path as the shell spells it.
FolderChoice browseWithShell(std::string_view sjisTitle);

}  // namespace maskpair
