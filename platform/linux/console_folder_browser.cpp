#include "platform/linux/console_folder_browser.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace maskpair {

FolderChoice folderChoiceFromItem(const char* item) {
  FolderChoice choice;
  choice.kind = FolderChoiceKind::NoPath;
  char* resolved = ::realpath(item, nullptr);
  if (resolved == nullptr) return choice;
  std::string path = resolved;
  std::free(resolved);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return choice;
  choice.kind = FolderChoiceKind::Chosen;
  choice.path = std::move(path);
  return choice;
}

FolderChoice browseForFolderOnConsole(std::FILE* in, std::FILE* prompt, std::string_view promptText) {
  if (prompt != nullptr) {
    std::fwrite(promptText.data(), 1, promptText.size(), prompt);
    std::fputc('\n', prompt);
    std::fflush(prompt);
  }
  std::string line;
  int c = 0;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a line typed on a Windows keyboard
  if (line.empty()) return {FolderChoiceKind::Cancelled, {}};
  // A NUL byte inside the line could only cut the name short; no folder has one.
  if (line.find('\0') != std::string::npos) return {FolderChoiceKind::NoPath, {}};
  return folderChoiceFromItem(line.c_str());
}

}  // namespace maskpair
