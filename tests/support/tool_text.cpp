/*
 * Builds expected message lines and splits text into lines for comparing.
 */
#include "tests/support/tool_text.h"

#include "tests/support/iconv_text.h"

namespace maskpair::testing {

std::string causeLine(const std::string& fileName, std::string_view sjisCause) {
  std::string line = fileName + ": " + utf8FromSjis(sjisCause);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// A final newline adds no empty line, but inner ones are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace maskpair::testing
