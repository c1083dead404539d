#pragma once
// Standard error of the tool under a UTF-8 locale: the lines that name one file
// and why it was not converted.

#include <string>
#include <string_view>
#include <vector>

namespace maskpair::testing {

// The line, without its line feed, that names one file and why it was not converted.
std::string causeLine(const std::string& fileName, std::string_view sjisCause);

// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace maskpair::testing
