// What the adapters that wire the pager's lines to pins D0..D7 of a chip's
// port (FTDI, CH341A) name, read and check alike in their --pins and
// --adapter texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// Pins D0, D1, ... as bits: sixteen, room for an adapter with more than the
// eight of a byte-wide port.
using PinMask = std::uint16_t;
inline constexpr int max_pins = 16;
// The pins of each line as a mask, indexed by Line (0: no pin).
using PinMasks = std::array<PinMask, line_count>;
// The pins the chip drives: every line but DO and the loopback's sense.
constexpr PinMask outputs(const PinMasks& m) {
    PinMask o = 0;
    for (int k = 0; k < line_count; ++k)
        if (!is_input(Line(k))) o |= m[std::size_t(k)];
    return o;
}
// The pins for the link's lines (hw::line masks; the four upper lines all
// feed power, high while any of them is).
constexpr PinMask pins_for(const PinMasks& m, std::uint8_t lines) {
    PinMask o = 0;
    if (lines & hw::line::CS) o |= m[std::size_t(Line::cs)];
    if (lines & hw::line::SK) o |= m[std::size_t(Line::sk)];
    if (lines & hw::line::DI) o |= m[std::size_t(Line::di)];
    if (lines & hw::line::LOOP) o |= m[std::size_t(Line::loop_out)];
    if (lines & hw::line::UPPER) o |= m[std::size_t(Line::power)];
    return o;
}
// The link's lines the driven pins show (power as all four upper lines).
constexpr std::uint8_t lines_of(const PinMasks& m, PinMask pins) {
    std::uint8_t l = 0;
    if (pins & m[std::size_t(Line::cs)]) l |= hw::line::CS;
    if (pins & m[std::size_t(Line::sk)]) l |= hw::line::SK;
    if (pins & m[std::size_t(Line::di)]) l |= hw::line::DI;
    if (pins & m[std::size_t(Line::loop_out)]) l |= hw::line::LOOP;
    if (pins & m[std::size_t(Line::power)]) l |= hw::line::UPPER;
    return l;
}
// The inputs in a sample of the pins, as hw::status masks (DO, LOOP_IN).
constexpr std::uint8_t inputs_of(const PinMasks& m, PinMask sample) {
    std::uint8_t s = 0;
    if (sample & m[std::size_t(Line::dout)]) s |= hw::status::DO;
    if (sample & m[std::size_t(Line::loop_in)]) s |= hw::status::LOOP_IN;
    return s;
}

// The pieces of a text between the `sep`s, empty ones too.
std::vector<std::string> split(const std::string& s, char sep);
// "D3": the lowest pin of a mask; "none" for no pin.
std::string lowest_pin(PinMask mask);
// "D3"; "D1+D2" for several pins; "none" for no pin.
std::string pins_name(PinMask mask);
// A USB id as lsusb shows it: one to four hex digits, 0x allowed.
bool parse_usb_id(const std::string& text, std::uint16_t& out);
// "0403:6001", as lsusb shows a device's ids.
std::string usb_ids(std::uint16_t vid, std::uint16_t pid);

// An adapter's wiring: the pins of each line of the pager's memory.
struct PinMap {
    PinMasks pins{};

    PinMask bit(Line l) const { return pins[std::size_t(l)]; }
    // The lowest pin of a line (D3: 3), -1 for none.
    int pin(Line l) const;
    bool has_loopback() const { return bit(Line::loop_out) && bit(Line::loop_in); }
    bool has_power() const { return bit(Line::power) != 0; }
    // The pins the chip drives (its direction mask): every line but DO and
    // the loopback's sense.
    PinMask outputs() const { return wiring::outputs(pins); }
    // The pins for the link's lines (hw::line masks; the four upper lines all
    // feed power, high while any of them is).
    PinMask pins_for(std::uint8_t lines) const { return wiring::pins_for(pins, lines); }
    // The inputs in a sample of the pins, as hw::status masks (DO, LOOP_IN).
    std::uint8_t inputs_of(PinMask sample) const { return wiring::inputs_of(pins, sample); }
    bool operator==(const PinMap&) const = default;
};

// What an adapter's --pins takes, on top of its default wiring:
// "cs=D3,sk=D0,..." (key=pin for the lines it names, in any order), and where
// the adapter allows them "power=D1+D2" (several pins) and "power=none",
// "loop=none" (a board without the wire).
struct PinRules {
    // The pin a name stands for ("D3", or the chip's own name of it), -1 for
    // none.
    int (*pin_number)(const std::string& name);
    const char* pins;           // "D0 to D7": the pins a line can take, for the errors
    PinMask drive;              // the pins that can drive
    const char* chip;           // "CH341A": whose pins only read, for the error
    const char* drive_pins;     // "D0 to D5": those, for the errors
    bool several_power = false; // power may take pins joined by +
    bool none = false;          // power=none and loop=none
    // The list the error of an empty --pins shows; nullptr: the defaults'.
    const char* example = nullptr;
};
// The wiring of `text` on top of `defaults`; nullopt and a one-line reason
// when a key or pin is unknown, a line is given twice, two lines share a pin,
// a driven line is put on a pin that only reads, or DO (or the loopback's
// sense) on a pin that drives another line.
std::optional<PinMap> parse_pins(const PinRules& rules, const PinMap& defaults,
                                 const std::string& text, std::string& error);
// The map as --pins takes it, every line spelled out ("loop=none" for no
// loopback); parse_pins gives it back.
std::string format_pins(const PinMap& map);
// D0..D7 (either case), as most adapters name their pins; -1 when not one.
int d_pin(const std::string& name);
} // namespace wiring

// Two lines on one pin: an input there would read an output, two outputs
// would fight. The --pins error for the first such pair (lines named as the
// trace names them); empty when every line has pins of its own.
std::string shared_pin_error(const wiring::PinMasks& pins);

} // namespace pager
