// The CH347's SPI engine on its vendor interface (CH347T in mode 1,
// 1a86:55db, interface 2; CH347F, 1a86:55de, interface 4; bulk OUT 0x06 and
// IN 0x86, 512 bytes), as commands and answers, and the Microwire selections
// of the pager's memory as the bytes that engine shifts. Pure: no USB here.
//
// Every command and every answer is `cmd len_lo len_hi data...`:
//   CA 01 00 00      the chip's info: answered CA with the firmware version
//                    in its first two bytes, low byte first
//   C0 1A 00 +26     the engine's settings (mode, clock, CS polarity, the
//                    byte MOSI sends while reading); answered C0 01 00 00
//   E1 01 00 b       the slower base clock (firmware 0x341 on, CH347F)
//   C1 0A 00 +10     CS0 asserted (0x80) or released (0xC0); no answer
//   C2 len +bytes    full duplex: answered C2 with the bytes shifted in
//
// The 93xx adapter plate puts the memory's CS, SK, DI and DO on CS0, SCK,
// MOSI and MISO. CS0 is made active high. A selection is sent as C1 assert,
// C2 with its bits padded in front to whole bytes with zeros (a 93C66 ignores
// clocks with DI low before its start bit), C1 release. In SPI mode 0 the
// memory takes DI on SK's rise and drives DO after it; the engine is taken to
// read MISO at each rise too (`Sample::rise`), so it reads the bit the memory
// drove on the rise before, or, if it reads later in the period
// (`Sample::fall`), the one driven on the same rise: where a READ's dummy 0
// lands is the engine's, a setting of the back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw/hardware.h"

namespace pager::ch347 {

inline constexpr std::uint16_t vendor = 0x1a86;
inline constexpr std::uint16_t pid_t_mode1 = 0x55db; // CH347T, SPI + I2C + UART, vendor driver
inline constexpr std::uint16_t pid_f = 0x55de;       // CH347F, one mode
// The CH347T in its other modes: 0 (two UARTs), 2 (SPI as HID), 3 (JTAG).
inline constexpr std::uint16_t pid_t_mode0 = 0x55da, pid_t_mode2 = 0x55dc, pid_t_mode3 = 0x55dd;
inline constexpr int interface_t = 2, interface_f = 4;
inline constexpr unsigned char endpoint_out = 0x06, endpoint_in = 0x86;
inline constexpr std::size_t packet_size = 512;
// The data bytes one command carries in the vendor's own code (510-byte
// transfers less the header).
inline constexpr std::size_t max_data = 507;
inline constexpr std::size_t header = 3;

namespace cmd {
inline constexpr std::uint8_t info = 0xCA;
inline constexpr std::uint8_t config = 0xC0;
inline constexpr std::uint8_t cs = 0xC1;
inline constexpr std::uint8_t transfer = 0xC2;
inline constexpr std::uint8_t gpio = 0xCC;
inline constexpr std::uint8_t base_clock = 0xE1;
} // namespace cmd
inline constexpr std::uint8_t cs_assert = 0x80, cs_release = 0xC0;
inline constexpr std::size_t config_size = 26;

// One command appended to `out`: its header, then `data`.
void put(std::vector<std::uint8_t>& out, std::uint8_t command, const std::uint8_t* data,
         std::size_t n);
void put_info(std::vector<std::uint8_t>& out);
void put_cs(std::vector<std::uint8_t>& out, bool asserted);
void put_transfer(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t n);

// An answer from the bulk IN endpoint.
struct Answer {
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
};
// The bytes of the whole answer at the front of `bytes`, its header and its
// data by the header's length; 0 while it is not all there.
std::size_t whole_answer(const std::uint8_t* bytes, std::size_t n);
// The answers in `bytes`, each taken by its own header (firmware differs in
// what it sends, so no length is assumed); nullopt when the last one runs
// past the end.
std::optional<std::vector<Answer>> split(const std::uint8_t* bytes, std::size_t n);

// The chip as its ids and its info answer show it.
struct Firmware {
    bool ch347f = false;
    std::uint16_t version = 0;
    // The slower base clock (E1) is there.
    bool slow_base() const { return ch347f || version >= 0x341; }
};
// The firmware version in an info answer; nullopt when it is too short.
std::optional<std::uint16_t> version_of(const Answer& a);

// The engine's clock: a prescaler index (0 to 7, each a halving) of the 60
// MHz base or, with E1, of the slower 28 MHz one.
struct Clock {
    std::uint8_t index = 7;
    bool slow_base = false;
    std::uint32_t hz = 468'750;
};
inline constexpr std::uint32_t base_hz = 60'000'000, slow_base_hz = 28'000'000;
inline constexpr std::uint8_t slowest_index = 7;
// E1's byte for the slower base (no source gives it: a guess, said so in
// the README).
inline constexpr std::uint8_t slow_base_code = 1;
// The fastest clock whose half period holds every phase of `t` (SK high and
// low, fSK, DI setup, DO valid before the engine reads it); nullopt when even
// the slowest clock of this firmware is too fast.
std::optional<Clock> clock_for(const hw::Timing& t, const Firmware& fw);
// Why --bus=slow cannot be held on this chip, for its one line.
std::string too_fast_line(const std::string& who, const Firmware& fw);

// The engine's settings: mode 0, 8 bits, MSB first, software CS0 active
// high, MOSI low while reading.
std::vector<std::uint8_t> config_bytes(const Clock& c);
void put_config(std::vector<std::uint8_t>& out, const Clock& c);
void put_base_clock(std::vector<std::uint8_t>& out);

// Where the engine reads MISO in a clock period (see above).
enum class Sample : std::uint8_t { rise, fall };

// One Microwire selection as SPI bytes: `width` bits of `bits` sent (start bit
// first), then `reads` bits of DO, the first the one the memory drives after
// the last bit sent (a READ's dummy 0). `first_read` is the index, counted
// from bit 7 of byte 0, of that first bit in what the engine shifts in.
struct Shift {
    std::vector<std::uint8_t> mosi;
    std::size_t first_read = 0;
};
Shift shift_of(std::uint32_t bits, int width, std::size_t reads, Sample s);
// Bit `index` of `miso`, counted from bit 7 of byte 0.
inline bool bit_at(const std::vector<std::uint8_t>& miso, std::size_t index) {
    return miso[index / 8] >> (7 - index % 8) & 1;
}

// --adapter=ch347[:VID:PID][,sample=auto|rise|fall][,chain=auto|on|off]
enum class Choice : std::uint8_t { automatic, yes, no };
struct Selector {
    // 0: either of the two ids with the SPI engine (55db, 55de).
    std::uint16_t vid = 0, pid = 0;
    // Where the engine reads MISO (automatic: told at open by a READ's
    // bits), and whether commands may share a transfer (automatic: tried at
    // open).
    std::optional<Sample> sample;
    Choice chain = Choice::automatic;
    bool operator==(const Selector&) const = default;
};
std::optional<Selector> parse_selector(const std::string& text, std::string& error);

} // namespace pager::ch347
