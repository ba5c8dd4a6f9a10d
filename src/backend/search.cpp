/*
 * Asks each row that has a search for plugged-in programmers and gathers their hits, notes and
 * problems into one outcome. Only a single hit across all rows counts as a choice; with none or
 * several, the outcome names no row. The two line makers then word that outcome for the user, one
 * for several hits, the other for none.
 */
#include "backend/search.h"

namespace pager {

namespace {
// "ftdi" of "ftdi:0403:6001,serial=X".
std::string kind_of(const std::string& text) {
    // With neither mark in the text, find_first_of gives npos and substr keeps it whole, so a bare
    // "ftdi" still matches its row.
    return text.substr(0, text.find_first_of(":,"));
}
} // namespace

SearchOutcome search_programmers(std::span<const BackEnd* const> rows,
                                 std::span<const std::string> named) {
    SearchOutcome out;
    std::vector<std::string> looked;
    for (const BackEnd* b : rows) {
        if (!b->adapter || !b->adapter->search) continue;
        std::vector<std::string> own;
        for (const std::string& n : named)
            if (kind_of(n) == b->adapter->name) own.push_back(n);
        SearchResult r = b->adapter->search(own);
        if (!r.looked_for.empty()) looked.push_back(r.looked_for);
        for (std::string& n : r.notes)
            out.notes.push_back(std::move(n));
        for (std::string& p : r.problems)
            out.problems.push_back(std::move(p));
        for (SearchHit& h : r.hits) {
            // Keeps the row of the first hit; it is cleared below unless that hit stays alone.
            if (out.hits.empty()) out.back_end = b;
            out.hits.push_back(std::move(h));
        }
    }
    // Three texts a, b, c join as "a, b or c"; two as "a or b".
    for (std::size_t k = 0; k < looked.size(); ++k)
        out.looked_for += (k == 0 ? "" : k + 1 == looked.size() ? " or " : ", ") + looked[k];
    if (out.hits.size() == 1)
        out.found = out.hits.front();
    else
        out.back_end = nullptr;
    return out;
}

std::vector<std::string> several_found_lines(const SearchOutcome& s) {
    std::vector<std::string> lines{std::to_string(s.hits.size()) +
                                   " USB programmers found and no adapter named; pick one with "
                                   "its option (or adapter = ... in the configuration file):"};
    for (const SearchHit& h : s.hits) {
        // Counts h itself too, so 1 means no other hit shares its adapter text.
        std::size_t same = 0;
        for (const SearchHit& other : s.hits)
            same += other.adapter == h.adapter;
        lines.push_back("--adapter=" + h.adapter + " for the " + h.name +
                        (same > 1 ? " (the first of " + std::to_string(same) +
                                        " with these ids: unplug the others)"
                                  : ""));
    }
    return lines;
}

std::string none_found_line(const SearchOutcome& s, const std::string& parallel) {
    if (s.looked_for.empty()) return parallel;
    if (parallel.empty())
        return "no adapter found: none answers on the parallel port, and no USB programmer is "
               "plugged in (looked for " +
               s.looked_for + "); connect one (and the pager), or name it with --port or --adapter";
    return parallel + "; and no USB programmer is plugged in (looked for " + s.looked_for + ")";
}

} // namespace pager
