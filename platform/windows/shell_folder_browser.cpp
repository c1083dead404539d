#include "platform/windows/shell_folder_browser.h"

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "platform/windows/code_page_text.h"
#include "platform/windows/utf8_names.h"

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

// Room for the longest path the file system takes (32767 characters).
constexpr DWORD kLongestPath = 32768;

// Item lists the shell allocated, given back with the task allocator.
struct ItemList {
  PIDLIST_ABSOLUTE item = nullptr;
  ItemList() = default;
  explicit ItemList(PIDLIST_ABSOLUTE owned) : item(owned) {}
  ~ItemList() { ::CoTaskMemFree(item); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
};

// The text of a shell answer as UTF-16, freeing what it holds. Answers in ANSI
// text (inside the item, or in the answer itself) hold no file system name.
std::wstring takeText(STRRET& text) {
  std::wstring result;
  if (text.uType == STRRET_WSTR && text.pOleStr != nullptr) {
    result = text.pOleStr;
    ::CoTaskMemFree(text.pOleStr);
  }
  return result;
}

// The name of the last item of `item` within its folder, as the file system spells it.
std::wstring nameInFolder(PCIDLIST_ABSOLUTE item) {
  IShellFolder* folder = nullptr;
  PCUITEMID_CHILD last = nullptr;
  if (FAILED(::SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(&folder), &last))) return {};
  STRRET text{};
  std::wstring name;
  if (SUCCEEDED(folder->GetDisplayNameOf(last, SHGDN_INFOLDER | SHGDN_FORPARSING, &text))) {
    name = takeText(text);
  }
  folder->Release();
  return name;
}

// The file-system path of `item`, or "" when it has none. The shell may cut a path
// of MAX_PATH characters or more to that length (wine's does, at any buffer size),
// which could name another folder; such a path is made instead from the path of the
// folder above and the item's own name there.
std::wstring pathOf(PCIDLIST_ABSOLUTE item) {
  std::wstring path(kLongestPath, L'\0');
  if (::SHGetPathFromIDListEx(item, path.data(), kLongestPath, GPFIDL_DEFAULT) == 0) return {};
  path.resize(path.find(L'\0'));
  if (path.size() < MAX_PATH - 1) return path;

  ItemList parent(::ILClone(item));
  if (parent.item == nullptr || !::ILRemoveLastID(parent.item)) return {};
  const std::wstring above = pathOf(parent.item);
  const std::wstring name = nameInFolder(item);
  if (above.empty() || name.empty()) return {};
  return above.back() == L'\\' ? above + name : above + L'\\' + name;
}

}  // namespace

FolderChoice browseWithShell(std::string_view sjisTitle) {
  const ComForThisThread com;
  // The title is given as characters: through the ANSI call it would be read in the
  // system's code page, which is not Shift-JIS everywhere.
  const std::wstring title = utf16FromCodePage(kShiftJisCodePage, sjisTitle);
  wchar_t displayName[MAX_PATH] = {};  // written by the browser, never read

  BROWSEINFOW request{};
  request.hwndOwner = nullptr;
  request.pidlRoot = nullptr;  // the desktop
  request.pszDisplayName = displayName;
  request.lpszTitle = title.c_str();
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  request.lpfn = nullptr;  // nothing preselected, nothing checked further
  request.lParam = 0;

  const ItemList chosen(::SHBrowseForFolderW(&request));
  if (chosen.item == nullptr) return {FolderChoiceKind::Cancelled, {}};
  const std::wstring path = pathOf(chosen.item);
  if (path.empty()) return {FolderChoiceKind::NoPath, {}};
  return {FolderChoiceKind::Chosen, utf8FromUtf16(path)};
}

}  // namespace maskpair
