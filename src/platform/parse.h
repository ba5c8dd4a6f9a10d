// Numbers and texts from outside the program: the command line, the
// environment and the settings file.
#pragma once

#include <cstdint>
#include <string>

namespace pager {

// Hexadecimal (0x...) or decimal; false when the text is not a number or
// greater than max.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& out);

// The text with control characters shown as \xNN, so that an argument can
// neither break an error message's line nor reach the terminal raw.
std::string printable(const std::string& text);

} // namespace pager
