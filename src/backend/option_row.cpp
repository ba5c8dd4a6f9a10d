#include "backend/option_row.h"

#include <algorithm>
#include <vector>

#include "platform/parse.h"

namespace pager {

namespace {

// --help fits a terminal of 80 columns.
constexpr std::size_t help_width = 79;

// The help's lines as written, or, when one would pass the terminal's width,
// its words laid out again in lines of at most `width`.
std::vector<std::string> help_lines(const char* help, std::size_t width) {
    std::vector<std::string> lines;
    for (const char* at = help; *at;) {
        const char* end = at;
        while (*end && *end != '\n')
            ++end;
        lines.emplace_back(at, end);
        at = *end ? end + 1 : end;
    }
    if (std::all_of(lines.begin(), lines.end(),
                    [&](const std::string& l) { return l.size() <= width; }))
        return lines;
    std::vector<std::string> flowed(1);
    for (const std::string& l : lines)
        for (std::size_t i = 0; i < l.size();) {
            const std::size_t j = std::min(l.find(' ', i), l.size());
            const std::string word = l.substr(i, j - i);
            i = j + 1;
            if (word.empty()) continue;
            std::string& last = flowed.back();
            if (!last.empty() && last.size() + 1 + word.size() > width) flowed.emplace_back();
            flowed.back() += (flowed.back().empty() ? "" : " ") + word;
        }
    return flowed;
}

} // namespace

std::string help_entry(const char* shown, const char* help) {
    // The texts start in column 22; a name too long for its column leaves
    // two blanks when the first line still fits beside it, else the name has
    // a line of its own.
    constexpr std::size_t column = 22;
    const std::vector<std::string> lines = help_lines(help, help_width - column);
    std::string out = std::string("  ") + shown;
    const std::size_t first = lines.empty() ? 0 : lines.front().size();
    if (out.size() + 1 <= column)
        out.append(column - out.size(), ' ');
    else if (out.size() + 2 <= column + 8 && out.size() + 2 + first <= help_width)
        out += "  ";
    else
        out += "\n" + std::string(column, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? std::string(column, ' ') : std::string()) + lines[i] + "\n";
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
