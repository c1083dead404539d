#include "platform/linux/console_folder_browser.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/read_waiting.h"
#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

enum class LineEnd { Complete, EndOfInput, TooLong };

// A path the kernel takes has fewer than PATH_MAX bytes; one more is room for the
// carriage return a Windows keyboard adds.
constexpr std::size_t kMaxLineBytes = PATH_MAX;

// Reads up to the line feed into `line` (without it), stopping at kMaxLineBytes; the
// buffer is fixed, so that no input, however long, asks for memory.
LineEnd readLine(int fd, char (&line)[kMaxLineBytes + 1], std::size_t& length) {
  length = 0;
  for (;;) {
    char byte = 0;
    if (readWaiting(fd, &byte, 1) != 1) return LineEnd::EndOfInput;
    if (byte == '\n') return LineEnd::Complete;
    if (length == kMaxLineBytes) return LineEnd::TooLong;
    line[length++] = byte;
  }
}

}  // namespace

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

FolderChoice browseForFolderOnConsole(int inputFd, int promptFd, std::string_view promptText) {
  if (promptFd >= 0) {
    // The prompt is a courtesy: a failure to show it must not keep the answer from being read.
    writeAll(promptFd, {{reinterpret_cast<const std::uint8_t*>(promptText.data()), promptText.size()},
                        {reinterpret_cast<const std::uint8_t*>("\n"), 1}});
  }
  char line[kMaxLineBytes + 1];
  std::size_t length = 0;
  if (readLine(inputFd, line, length) == LineEnd::TooLong) return {FolderChoiceKind::NoPath, {}};
  if (length > 0 && line[length - 1] == '\r') --length;  // a line typed on a Windows keyboard
  if (length == 0) return {FolderChoiceKind::Cancelled, {}};
  // A NUL byte inside the line could only cut the name short; no folder has one.
  if (std::memchr(line, '\0', length) != nullptr) return {FolderChoiceKind::NoPath, {}};
  line[length] = '\0';
  return folderChoiceFromItem(line);
}

}  // namespace maskpair
