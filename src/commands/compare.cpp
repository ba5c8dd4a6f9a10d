/*
 * Turns a mismatch into lines of text, one kind from two profiles' optional field values, the
 * other from a list of differing words; the caller gets strings and does the printing.
 */
#include "commands/compare.h"

#include <algorithm>

#include "image/fields.h"
#include "platform/hex.h"

namespace pager {

namespace {
std::string shown(int field, const std::optional<std::string>& v) {
    return v ? format_value(field, *v) : std::string("(no name on the form)");
}
} // namespace

std::vector<std::string> setting_lines(const Profile& pager, const Profile& wanted,
                                       const std::string& other, bool every_field) {
    std::vector<std::string> lines;
    for (int f = 1; f <= profile_fields; ++f) {
        const auto& want = wanted.values[std::size_t(f)];
        const auto& held = pager.values[std::size_t(f)];
        // Two absent values compare equal and an absent one differs from a present one, so under
        // `every_field` a field named on one side only still gets a line.
        if ((!want && !every_field) || want == held) continue;
        lines.push_back(std::string(fields[std::size_t(f)].key) + ": pager " + shown(f, held) +
                        ", " + other + " " + shown(f, want));
    }
    return lines;
}

std::vector<std::string> word_lines(const Differences& d, std::size_t shown,
                                    const std::string& held, const std::string& wanted) {
    // With 40 differences, `shown` 16 gives 16 lines and a closing one counting 24; `shown` 0 or
    // 50 gives all 40 and no closing line.
    const std::size_t n = shown == 0 ? d.size() : std::min(shown, d.size());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("word " + std::to_string(d[i].word) + ": " + held + " " + hex4(d[i].held) +
                        ", " + wanted + " " + hex4(d[i].wanted));
    if (n < d.size())
        lines.push_back("... and " + std::to_string(d.size() - n) + " more differing word" +
                        (d.size() - n == 1 ? "" : "s"));
    return lines;
}

} // namespace pager
