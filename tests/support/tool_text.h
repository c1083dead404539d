#pragma once
// What the tool's console lines look like under a UTF-8 locale, worked out with
// iconv independently of the tool's own text layer.

#include <string>
#include <string_view>
#include <vector>

namespace maskpair::testing {

// A Shift-JIS (CP932) text as UTF-8.
std::string utf8FromSjis(std::string_view sjis);

// Standard output of a run over `folder` that reaches the end of the batch, with
// `notPngLines` not-a-PNG messages between announcement and closing line.
std::string batchStdout(const std::string& folder, int notPngLines = 0);

// The line, without its line feed, that names one file and why it was not converted.
std::string causeLine(const std::string& fileName, std::string_view sjisCause);

// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace maskpair::testing
