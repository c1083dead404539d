#pragma once
// The Windows shell's own folder browser.

#include <string_view>

#include "platform/platform.h"

namespace maskpair {

// Shows the shell's modal folder browser titled sjisTitle (Shift-JIS, read as code
// page 932 whatever the system's code page) with the desktop at the top, and gives
// the chosen folder's whole file-system path, in UTF-8, as the shell spells it.
FolderChoice browseWithShell(std::string_view sjisTitle);

}  // namespace maskpair
