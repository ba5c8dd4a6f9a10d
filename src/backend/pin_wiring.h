// What the adapters that wire the pager's lines to pins D0..D7 of a chip's
// port (FTDI, CH341A) name, read and check alike in their --pins and
// --adapter texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pager {

namespace wiring {
// The lines such an adapter carries: four to the pager's memory, its power,
// and a loopback (an output wired to an input) that shows the adapter is
// there.
enum class Line : std::uint8_t { cs, sk, di, dout, power, loop_out, loop_in };
inline constexpr int line_count = 7;
inline constexpr std::array<const char*, line_count> line_key = {
    "cs", "sk", "di", "do", "power", "loop_out", "loop_in"};
// Upper case, as the trace and the data sheets name them.
inline constexpr std::array<const char*, line_count> line_name = {
    "CS", "SK", "DI", "DO", "POWER", "LOOP_OUT", "LOOP_IN"};
constexpr bool is_input(Line l) {
    return l == Line::dout || l == Line::loop_in;
}

// The pieces of a text between the `sep`s, empty ones too.
std::vector<std::string> split(const std::string& s, char sep);
// "D3": the lowest pin of a mask of D0..D7; "none" for no pin.
std::string lowest_pin(std::uint8_t mask);
// A USB id as lsusb shows it: one to four hex digits, 0x allowed.
bool parse_usb_id(const std::string& text, std::uint16_t& out);
} // namespace wiring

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
