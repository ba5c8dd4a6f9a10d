// What the adapters that wire the pager's lines to pins D0..D7 of a chip's
// port (FTDI, CH341A) check alike in a --pins list.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pager {

// One line of such a wiring: its name as the errors give it ("DO"), whether
// the adapter reads it, and its pins as a mask of D0..D7 (0: no pin).
struct WiredLine {
    const char* name;
    bool input;
    std::uint8_t pins;
};

// Two lines on one pin: an input there would read an output, two outputs
// would fight. The --pins error for the first such pair; empty when every
// line has pins of its own.
std::string shared_pin_error(std::span<const WiredLine> lines);

} // namespace pager
