// Sixteen-bit values in hexadecimal, as the program prints them.
#pragma once

#include <cstdio>
#include <string>

namespace pager {

enum class Hex {
    word,   // a memory word in a message: 0x5AA5
    usb_id, // a USB vendor or product id, as lsusb shows it: 0403
    base    // a port base: 0x378
};

inline std::string hex4(unsigned v, Hex style = Hex::word) {
    char b[8];
    std::snprintf(b, sizeof b,
                  style == Hex::word   ? "0x%04X"
                  : style == Hex::base ? "0x%X"
                                       : "%04x",
                  v & 0xFFFFu);
    return b;
}

} // namespace pager
