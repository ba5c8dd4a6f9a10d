// What the adapters that wire the pager's lines to pins D0..D7 of a chip's
// port (FTDI, CH341A) name, read and check alike in their --pins and
// --adapter texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/hardware.h"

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

// The pins of each line as a mask of D0..D7, indexed by Line (0: no pin).
using PinMasks = std::array<std::uint8_t, line_count>;
// The pins the chip drives: every line but DO and the loopback's sense.
constexpr std::uint8_t outputs(const PinMasks& m) {
    std::uint8_t o = 0;
    for (int k = 0; k < line_count; ++k)
        if (!is_input(Line(k))) o |= m[std::size_t(k)];
    return o;
}
// The pins for the link's lines (hw::line masks; the four upper lines all
// feed power, high while any of them is).
constexpr std::uint8_t pins_for(const PinMasks& m, std::uint8_t lines) {
    std::uint8_t o = 0;
    if (lines & hw::line::CS) o |= m[std::size_t(Line::cs)];
    if (lines & hw::line::SK) o |= m[std::size_t(Line::sk)];
    if (lines & hw::line::DI) o |= m[std::size_t(Line::di)];
    if (lines & hw::line::LOOP) o |= m[std::size_t(Line::loop_out)];
    if (lines & hw::line::UPPER) o |= m[std::size_t(Line::power)];
    return o;
}
// The link's lines the driven pins show (power as all four upper lines).
constexpr std::uint8_t lines_of(const PinMasks& m, std::uint8_t pins) {
    std::uint8_t l = 0;
    if (pins & m[std::size_t(Line::cs)]) l |= hw::line::CS;
    if (pins & m[std::size_t(Line::sk)]) l |= hw::line::SK;
    if (pins & m[std::size_t(Line::di)]) l |= hw::line::DI;
    if (pins & m[std::size_t(Line::loop_out)]) l |= hw::line::LOOP;
    if (pins & m[std::size_t(Line::power)]) l |= hw::line::UPPER;
    return l;
}
// The inputs in a sample of D7..D0, as hw::status masks (DO, LOOP_IN).
constexpr std::uint8_t inputs_of(const PinMasks& m, std::uint8_t sample) {
    std::uint8_t s = 0;
    if (sample & m[std::size_t(Line::dout)]) s |= hw::status::DO;
    if (sample & m[std::size_t(Line::loop_in)]) s |= hw::status::LOOP_IN;
    return s;
}

// The pieces of a text between the `sep`s, empty ones too.
std::vector<std::string> split(const std::string& s, char sep);
// "D3": the lowest pin of a mask of D0..D7; "none" for no pin.
std::string lowest_pin(std::uint8_t mask);
// "D3"; "D1+D2" for several pins; "none" for no pin.
std::string pins_name(std::uint8_t mask);
// A USB id as lsusb shows it: one to four hex digits, 0x allowed.
bool parse_usb_id(const std::string& text, std::uint16_t& out);
// "0403:6001", as lsusb shows a device's ids.
std::string usb_ids(std::uint16_t vid, std::uint16_t pid);
} // namespace wiring

// Two lines on one pin: an input there would read an output, two outputs
// would fight. The --pins error for the first such pair (lines named as the
// trace names them); empty when every line has pins of its own.
std::string shared_pin_error(const wiring::PinMasks& pins);

} // namespace pager
