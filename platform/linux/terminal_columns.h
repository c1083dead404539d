#pragma once
// How much of a line fits on one row of a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace maskpair {

// The width of the terminal on `fd` in columns; 80 when it does not say.
std::size_t terminalColumns(int fd);

// The longest start of `text` (in the locale's codeset, controls already escaped)
// that takes at most `columns` columns. A character the locale cannot read is
// counted as two columns, so that a guess never makes the line wrap. `taken`, when
// given, is set to the columns that start takes.
std::string cutToColumns(std::string_view text, std::size_t columns, std::size_t* taken = nullptr);

}  // namespace maskpair
