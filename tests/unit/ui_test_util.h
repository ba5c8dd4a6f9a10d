// Small helpers shared by the form's tests.
#pragma once

#include <cstdint>
#include <string>

#include "image/settings.h"
#include "platform/screen.h"

namespace pager::test {

constexpr char marker = '~';
constexpr std::uint8_t marker_attr = 0x1E;

// Every cell '~' in attribute 0x1E, so a test sees which cells were written
// and through which path (the console write sets the attribute, standard
// output keeps it).
inline void fill_with_marker() {
    Screen& s = screen();
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c)
            s.at(c, r) = Cell{std::uint8_t(marker), marker_attr};
}

inline std::string cells(int col, int row, std::size_t len) {
    return screen().row_text(row).substr(std::size_t(col - 1), len);
}

inline void set_spf_bits(std::uint32_t mask, std::uint32_t bits) {
    eepary[8] = (eepary[8] & ~mask) | bits;
}

} // namespace pager::test
