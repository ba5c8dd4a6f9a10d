// Which pin of an FTDI chip's bit-bang port carries which line of the pager's
// memory, and the adapter's choice on the command line. Pins are D0 to D7 of
// the chip's bit-bang port (on an FT232R also named after their serial
// signals: TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/pin_wiring.h"

namespace pager::ftdi {

// The lines of backend/pin_wiring.h.
using wiring::is_input;
using wiring::Line;
using wiring::line_count;
using wiring::line_key;
using wiring::line_name;

struct PinMap {
    // Pin number 0..7 of each line, indexed by Line.
    std::array<std::uint8_t, line_count> pin = {3, 0, 1, 2, 4, 5, 6};

    std::uint8_t bit(Line l) const { return std::uint8_t(1u << pin[std::size_t(l)]); }
    // Each line's pin as a mask of D0..D7, as backend/pin_wiring.h works on it.
    wiring::PinMasks masks() const;
    // The pins the chip drives: every line but DO and the loopback's sense.
    std::uint8_t outputs() const { return wiring::outputs(masks()); }
    bool operator==(const PinMap&) const = default;
};

// "cs=D3,sk=D0,..." on top of the default wiring; nullopt and a one-line
// reason when a key or pin is unknown, two lines share a pin, or DO (or the
// loopback's sense) is put on a pin that drives another line.
std::optional<PinMap> parse_pins(const std::string& text, std::string& error);
// The wiring as --pins takes it, every line named:
// "cs=D3,sk=D0,di=D1,do=D2,power=D4,loop_out=D5,loop_in=D6".
std::string format_pins(const PinMap& map);

// --adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]
struct Selector {
    std::uint16_t vid = 0, pid = 0; // 0: the first FT232R, FT232H or FT2232H
    std::string serial;             // empty: any
    char interface = 0;             // 'A'..'D'; 0: A
    bool operator==(const Selector&) const = default;
};
// The text after "--adapter="; nullopt and a one-line reason when it is not
// of that form.
std::optional<Selector> parse_selector(const std::string& text, std::string& error);
// The selector as --adapter= takes it: "ftdi:0403:6011,serial=FT4,interface=C",
// each part only when set.
std::string format_selector(const Selector& s);

} // namespace pager::ftdi
