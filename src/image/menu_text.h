// The pager's own menu texts in five languages, one character code per 32-bit
// cell, 16 cells a row. Rows 0 to 19 go into the image's menu-text block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pager {

using MenuRow = std::array<std::uint32_t, 16>;
template <std::size_t N> using MenuTable = std::array<MenuRow, N>;

// Builds a table from rows of exactly 16 characters (a 17th byte, the
// literal's terminator, is dropped). Write 0x60 and NUL as separate literal
// pieces ("\x60" "DESPROTEGER?") so a hex escape never swallows a letter.
template <std::size_t N> constexpr MenuTable<N> menu_table(const char (&rows)[N][17]) {
    MenuTable<N> t{};
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = 0; c < 16; ++c)
            t[r][c] = static_cast<unsigned char>(rows[r][c]);
    return t;
}

extern const MenuTable<22> EnglishMessage; // initial value of code.message
extern const MenuTable<24> CyriMessage;
extern const MenuTable<24> LingMessage;
extern const MenuTable<24> SpanMessage;
extern const MenuTable<24> PortMessage;

} // namespace pager
