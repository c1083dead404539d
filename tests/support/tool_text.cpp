#include "tests/support/tool_text.h"

#include <iconv.h>

#include <stdexcept>

#include "messages/messages.h"

namespace maskpair::testing {

std::string utf8FromSjis(std::string_view sjis) {
  iconv_t converter = ::iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(sjis.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t inLeft = sjis.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(converter, &in, &inLeft, &to, &outLeft);
  ::iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv");
  out.resize(out.size() - outLeft);
  return out;
}

std::string batchStdout(const std::string& folder, int notPngLines) {
  std::string out = utf8FromSjis(messages::kAnnouncementBeforePath) + folder +
                    utf8FromSjis(messages::kAnnouncementAfterPath);
  for (int i = 0; i < notPngLines; ++i) out += utf8FromSjis(messages::kNotAPngFile);
  return out + utf8FromSjis(messages::kFinished);
}

std::string causeLine(const std::string& fileName, std::string_view sjisCause) {
  std::string line = fileName + ": " + utf8FromSjis(sjisCause);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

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
