// The memory a write must leave, worked out here from the pager's word map
// without the program's packing code, for comparing whole images.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hw/hardware.h"

namespace pager::test {

using Words = std::array<std::uint32_t, hw::words>;

// Words print as four hex digits in failure messages.
inline std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// Two characters a word, the first in the low byte.
inline void put_text(Words& w, int first_word, const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        w[std::size_t(first_word) + i / 2] =
            std::uint32_t(std::uint8_t(text[i])) | std::uint32_t(std::uint8_t(text[i + 1])) << 8;
}

inline const char* const english_menu[20] = {
    "    SET ALERT   ", "    SET TIME    ", "    SET ALARM   ", " TURN PAGER OFF ",
    "  SET CONTRAST  ", "   READ MODE    ", " INPUT GREETING ", " DELETE MESSAGES",
    "     LOCK  ?    ", "    DELETE  ?   ", "    UNLOCK  ?   ", "  PAGE-BY-PAGE  ",
    "     SLOW ?     ", "    MEDIUM ?    ", "     FAST ?     ", "    000000000000",
    "   PAGER OFF ?  ", "    MAIL DROP   ", "   TONE ONLY    ", "   MEMORY FULL  ",
};

// What F1 stores with every setting at its default and no read since start.
inline Words default_written_image(std::uint16_t password = 0x3D94) {
    Words w{};
    w[8] = 0x00B8;
    w[9] = 0xAAAA;
    w[12] = 0x5AA5;
    w[13] = 0x0100; // N = 72781 = 0x11C4D: bits 16-19 in the high byte
    w[14] = 0x4D1C;
    w[15] = 0x8002; // R = 640
    w[16] = std::uint32_t(((password & 0xFF) << 8) | (password >> 8));
    w[17] = 0x4B08;
    w[18] = 0x80E1;
    for (int r = 0; r < 20; ++r)
        put_text(w, 19 + 8 * r, english_menu[r]);
    for (int k = 224; k <= 231; ++k)
        w[std::size_t(k)] = 0x2020;
    w[232] = 0x5AA5;
    w[235] = 0x001E;
    return w;
}

} // namespace pager::test
