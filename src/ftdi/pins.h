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

// The default wiring, the README's table: sk=D0, di=D1, do=D2, cs=D3,
// power=D4, loop_out=D5, loop_in=D6 (cs sk di do power loop_out loop_in).
inline constexpr wiring::PinMasks default_pins = {0x08, 0x01, 0x02, 0x04, 0x10, 0x20, 0x40};

// The wiring, on the default one unless --pins says otherwise.
struct PinMap : wiring::PinMap {
    PinMap() : wiring::PinMap{default_pins} {}
    PinMap(const wiring::PinMap& m) : wiring::PinMap(m) {}
};

// "cs=D3,sk=D0,..." on top of the default wiring (one pin a line, D0 to D7 or
// the FT232R's serial names); nullopt and a one-line reason when a key or pin
// is unknown, two lines share a pin, or DO (or the loopback's sense) is put
// on a pin that drives another line.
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
