// Which pin of a CH341A programmer carries which line of the pager's memory,
// and the programmer's choice on the command line. In its I/O mode the chip
// has eight pins D0 to D7: D0 to D5 drive or read, D6 and D7 only read.
//
// The default wiring is the stock board's socket, as the common black
// programmer with a 93xx adapter board brings it out: CS on D0, SK on D3 (the
// socket's SCK), DI on D5 (MOSI), DO on D7 (MISO), and nothing else: no
// power line (the pager takes the programmer's rail) and no loopback wire
// (the memory's answer to a READ at open stands in for it). A board wired
// with those lines too takes --pins=power=D1+D2,loop_out=D4,loop_in=D6
// (power on two pins together: one pin of the chip sources little current).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/pin_wiring.h"

namespace pager::ch341a {

// The lines of backend/pin_wiring.h.
using wiring::is_input;
using wiring::Line;
using wiring::line_count;
using wiring::line_key;
using wiring::line_name;

// The pins that can drive (D0-D5); D6 and D7 read only.
inline constexpr std::uint8_t drive_pins = 0x3F;

// The default wiring, the stock board's socket (cs sk di do power loop_out
// loop_in): D0, D3, D5, D7, no power line, no loopback wire.
inline constexpr wiring::PinMasks default_pins = {0x01, 0x08, 0x20, 0x80, 0, 0, 0};

// The wiring, on the default one unless --pins says otherwise: one pin each,
// several for power, none (0) for power or the loopback when the board has
// no such wire.
struct PinMap : wiring::PinMap {
    PinMap() : wiring::PinMap{default_pins} {}
    PinMap(const wiring::PinMap& m) : wiring::PinMap(m) {}
};

// "cs=D0,sk=D3,di=D5,do=D7,power=D1+D2,loop_out=D4,loop_in=D6" on top of the
// default wiring; "power=none" when the pager takes its supply from the
// programmer's rail, "loop=none" for a board without the loopback wire.
// nullopt and a one-line reason when a key or pin is unknown, a line is given
// twice, two lines share a pin, a driven line is put on D6 or D7, or DO (or
// the loopback's sense) on a pin that drives another line.
std::optional<PinMap> parse_pins(const std::string& text, std::string& error);
// The map as --pins takes it, every line spelled out; parse_pins gives it back.
std::string to_text(const PinMap& map);

// --adapter=ch341a[:VID:PID]
struct Selector {
    static constexpr std::uint16_t default_vid = 0x1a86, default_pid = 0x5512;
    std::uint16_t vid = default_vid, pid = default_pid;
    bool operator==(const Selector&) const = default;
};
// The text after "--adapter="; nullopt and a one-line reason when it is not
// of that form.
std::optional<Selector> parse_selector(const std::string& text, std::string& error);
// "ch341a" for the default ids, else "ch341a:1a86:5513"; parse_selector gives
// it back.
std::string to_text(const Selector& sel);

} // namespace pager::ch341a
