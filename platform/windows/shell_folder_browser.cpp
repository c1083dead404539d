#include "platform/windows/shell_folder_browser.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace maskpair {
namespace {

// The shell's browser needs COM in this thread for as long as it is shown.
class ComForThisThread {
 public:
  ComForThisThread() : initialized_(SUCCEEDED(::CoInitialize(nullptr))) {}
  ~ComForThisThread() {
    if (initialized_) ::CoUninitialize();
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  bool initialized_;
};

}  // namespace

FolderChoice browseWithShell(std::string_view sjisTitle) {
  const ComForThisThread com;
  const std::string title(sjisTitle);  // the browser wants it zero-terminated
  char path[MAX_PATH] = {};            // the display name first, then the path

  BROWSEINFOA request{};
  request.hwndOwner = nullptr;
  request.pidlRoot = nullptr;  // the desktop
  request.pszDisplayName = path;
  request.lpszTitle = title.c_str();
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  request.lpfn = nullptr;  // nothing preselected, nothing checked further
  request.lParam = 0;

  PIDLIST_ABSOLUTE item = ::SHBrowseForFolderA(&request);
  if (item == nullptr) return {FolderChoiceKind::Cancelled, {}};
  const BOOL hasPath = ::SHGetPathFromIDListA(item, path);
  ::CoTaskMemFree(item);  // serves only to get the path
  if (hasPath == 0) return {FolderChoiceKind::NoPath, {}};
  return {FolderChoiceKind::Chosen, path};
}

}  // namespace maskpair
