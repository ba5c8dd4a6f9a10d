/*
 * Lays out one option's entry for the help text, and reads a number option against its range,
 * giving back either nothing or the line that refuses it.
 */
#include "backend/option_row.h"

#include "platform/parse.h"

namespace pager {

std::string help_entry(const char* shown, const char* help) {
    // The texts start in column 22; a name too long for its column leaves
    // two blanks, a very long one its own line.
    constexpr std::size_t column = 22;
    std::string out = std::string("  ") + shown;
    // With its two leading blanks, a name of up to 21 characters is padded to column 22; 22 to 28
    // get two blanks, longer ones a line break.
    if (out.size() + 1 <= column)
        out.append(column - out.size(), ' ');
    else if (out.size() + 2 <= column + 8)
        out += "  ";
    else
        out += "\n" + std::string(column, ' ');
    for (const char* at = help; *at;) {
        const char* end = at;
        while (*end && *end != '\n')
            ++end;
        out.append(at, end);
        out += '\n';
        at = *end ? end + 1 : end;
        // A text ending in '\n' gets no line of blanks after it.
        if (*at) out.append(column, ' ');
    }
    return out;
}

std::string parse_in_range(const std::string& name, const std::string& value,
                           const NumberRange& range, std::uint64_t& out) {
    std::uint64_t n = 0;
    // `out` is written only on success, so a refused value leaves the caller's setting as it was.
    if (parse_number(value, range.max, n) && n >= range.min) {
        out = n;
        return {};
    }
    const std::string bounds =
        range.bounds ? std::string(range.bounds)
                     : "from " + std::to_string(range.min) + " to " + std::to_string(range.max);
    return name + " needs " + range.what + " " + bounds + ", not '" + printable(value) + "'";
}

} // namespace pager
