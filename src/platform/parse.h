// Numbers and texts from outside the program: the command line, the
// environment and the settings file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pager {

// Hexadecimal (0x...) or decimal; false when the text is not a number or
// greater than max.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& out);

// The value of a hexadecimal digit (either case), or -1.
int hex_digit(char c);

// How a text is shown with \xNN escapes. Control characters and DEL are
// always escaped; what else is depends on where the text comes from.
struct Escaping {
    enum class High {
        kept,    // passed on as they come, whatever they are
        text,    // UTF-8 of printable characters kept; C1 controls (U+0080 to U+009F)
                 // and every byte that is not well-formed UTF-8 \xNN: a name or
                 // message for the terminal
        escaped, // each one \xNN: a byte of the pager's, not the terminal's text
    };
    High high = High::kept;   // bytes 0x80 to 0xFF
    bool capital_hex = false; // \x1B rather than \x1b
    bool quoted = false;      // " and \ as \" and \\, for a value in double quotes
};

// The text with every byte that `how` names escaped.
std::string escaped(std::string_view text, const Escaping& how);

// The text with control characters (C0, DEL, C1) and malformed UTF-8 shown
// as \xNN, so that an argument can neither break an error message's line nor
// reach the terminal raw; the locale's letters pass as they are.
std::string printable(const std::string& text);

} // namespace pager
