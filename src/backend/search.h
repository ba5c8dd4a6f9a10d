// The default search: with no adapter named on the command line or in the
// configuration file, and no parallel port answering detection, the USB
// programmers plugged in, as each adapter row's search finds them. One found
// is used; several are named, each with the option that picks it; none found
// says what was looked for. Driven by the rows alone: a new kind of
// programmer counts by giving its row a search.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace pager {

struct SearchOutcome {
    const BackEnd* back_end = nullptr; // exactly one found: its row
    SearchHit found;                   // and the programmer
    std::vector<SearchHit> hits;       // all found, in the rows' order
    std::string looked_for;            // "a CH341A programmer (1a86:5512)"
    std::vector<std::string> notes;    // seen but not counted, and why
    std::vector<std::string> problems; // what kept a row from looking
};

// Every row's search; `named` holds the configuration's `search = ...`
// texts (each row gets those of its own name, "ftdi:0403:6001" to ftdi).
SearchOutcome search_programmers(std::span<const BackEnd* const> rows,
                                 std::span<const std::string> named);

// More than one found: the line saying so, then one line each naming the
// option that picks it.
std::vector<std::string> several_found_lines(const SearchOutcome& s);

// None found: one line, after why no parallel port could be tried
// (`parallel`; empty: the ports were tried and none answered).
std::string none_found_line(const SearchOutcome& s, const std::string& parallel);

} // namespace pager
