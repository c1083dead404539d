#include "platform/windows/windows_console.h"

#include <windows.h>

#include <string>

#include "platform/windows/code_page_text.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {
namespace {

// A console shows characters, not bytes: the C runtime would turn the bytes into
// characters on the way, by its own rules (wine's, for one, reads them one byte at a
// time), so on a console the text is read here and written as characters.
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

// A name as a console may be shown it, by the rule the Linux build follows on a
// terminal: a name must not be able to send the console commands (escape sequences,
// a new title) or forge a line. Every control character is written as a backslash
// escape, \a \b \t \n \v \f \r by letter, any other as the octal of its UTF-8 bytes
// (ESC as \033, the C1 control U+009B as \302\233). A backslash stays as it is:
// here it is the separator of every path, and no name holds one.
std::wstring escapedName(const std::wstring& name) {
  static constexpr wchar_t kLetters[] = L"abtnvfr";
  std::wstring shown;
  shown.reserve(name.size());
  const auto octal = [&shown](unsigned byte) {
    shown += L'\\';
    shown += static_cast<wchar_t>(L'0' + ((byte >> 6) & 7));
    shown += static_cast<wchar_t>(L'0' + ((byte >> 3) & 7));
    shown += static_cast<wchar_t>(L'0' + (byte & 7));
  };
  for (const wchar_t c : name) {
    if (c >= 0x07 && c <= 0x0D) {
      shown += L'\\';
      shown += kLetters[c - 0x07];
    } else if (c < 0x20 || c == 0x7F) {
      octal(c);
    } else if (c >= 0x80 && c <= 0x9F) {
      octal(0xC2);
      octal(c);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::wstring consoleLine(std::initializer_list<TextPiece> pieces) {
  std::wstring line;
  for (const TextPiece& piece : pieces) {
    line += piece.verbatim ? escapedName(utf16FromUtf8(piece.bytes))
                           : utf16FromCodePage(kShiftJisCodePage, piece.bytes);
  }
  return line;
}

void writeWide(HANDLE handle, const std::wstring& line) {
  const wchar_t* at = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const DWORD chunk = left < 0x4000 ? static_cast<DWORD>(left) : 0x4000;  // console writes stay small
    DWORD written = 0;
    if (::WriteConsoleW(handle, at, chunk, &written, nullptr) == 0 || written == 0)
      return;  // nowhere to say it
    at += written;
    left -= written;
  }
}

void write(std::FILE* stream, DWORD standardHandle, std::initializer_list<TextPiece> pieces) {
  HANDLE handle = ::GetStdHandle(standardHandle);
  if (isConsole(handle)) {
    std::fflush(stream);  // whatever went through the stream first stays first
    writeWide(handle, consoleLine(pieces));
    return;
  }
  // Built whole first, so that one message is one write, never interleaved. The
  // texts go out as stored; names as the ANSI code page shows them, which is what
  // a program reading the stream expects, with '?' for what it cannot show.
  std::string line;
  for (const TextPiece& piece : pieces) {
    if (piece.verbatim) {
      line.append(codePageFromUtf16(CP_ACP, utf16FromUtf8(piece.bytes)));
    } else {
      line.append(piece.bytes);
    }
  }
  std::fprintf(stream, "%.*s", static_cast<int>(line.size()), line.data());
  std::fflush(stream);
}

// The width of the console's rows, one column short so that a full row never moves
// the cursor on.
std::size_t statusColumns(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (::GetConsoleScreenBufferInfo(handle, &information) == 0 || information.dwSize.X < 2) return 79;
  return static_cast<std::size_t>(information.dwSize.X) - 1;
}

// The start of `line` that takes at most `columns` columns; a character from U+1100
// on may be wide, and is counted so.
std::wstring cutToColumns(const std::wstring& line, std::size_t columns) {
  std::size_t used = 0;
  std::size_t at = 0;
  for (; at < line.size(); ++at) {
    const std::size_t width = line[at] >= 0x1100 ? 2 : 1;
    if (used + width > columns) break;
    used += width;
  }
  return line.substr(0, at);
}

}  // namespace

bool WindowsConsole::showsStatusLine() const {
  return isConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

void WindowsConsole::drawStatusLine(std::initializer_list<TextPiece> pieces) {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!isConsole(handle)) return;
  // Blanks over what a longer line before it left, then back to the start, where
  // the next line or the next drawing begins.
  const std::size_t columns = statusColumns(handle);
  std::wstring shown = cutToColumns(consoleLine(pieces), columns);
  shown.append(columns - shown.size(), L' ');
  writeWide(handle, L"\r" + shown + L"\r");
}

void WindowsConsole::eraseStatusLine() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!isConsole(handle)) return;
  writeWide(handle, L"\r" + std::wstring(statusColumns(handle), L' ') + L"\r");
}

void WindowsConsole::writeOut(std::initializer_list<TextPiece> pieces) {
  write(stdout, STD_OUTPUT_HANDLE, pieces);
}

void WindowsConsole::writeErr(std::initializer_list<TextPiece> pieces) {
  write(stderr, STD_ERROR_HANDLE, pieces);
}

}  // namespace maskpair
