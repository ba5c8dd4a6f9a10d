/*
 * Builds the byte commands for the CH347's SPI engine, takes its answers apart, picks the clock
 * and reads the adapter's command-line selector. The builders append to one caller-owned buffer
 * through `put`, so several commands can be laid end to end. In the other direction `split` walks
 * received bytes with `whole_answer`, and `version_of` reads the firmware number that `clock_for`
 * needs to know which base clocks exist. `shift_of` places a selection's bits for the engine and
 * tells where its answer begins. Nothing here keeps state between calls.
 */
#include "ch347/protocol.h"

#include <algorithm>

#include "backend/pin_wiring.h"
#include "link/bus.h"
#include "platform/hex.h"

namespace pager::ch347 {

// The length goes low byte first: 507 (0x1FB) is sent as FB 01. It has two bytes, so `n` must stay
// below 65536; the max_data limit is for the caller to keep.
void put(std::vector<std::uint8_t>& out, std::uint8_t command, const std::uint8_t* data,
         std::size_t n) {
    out.push_back(command);
    out.push_back(std::uint8_t(n));
    out.push_back(std::uint8_t(n >> 8));
    out.insert(out.end(), data, data + n);
}

void put_info(std::vector<std::uint8_t>& out) {
    const std::uint8_t which = 0;
    put(out, cmd::info, &which, 1);
}

// All ten data bytes go out even though only the first is set; the others stay zero.
void put_cs(std::vector<std::uint8_t>& out, bool asserted) {
    std::uint8_t b[10] = {};
    b[0] = asserted ? cs_assert : cs_release;
    put(out, cmd::cs, b, sizeof b);
}

void put_transfer(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t n) {
    put(out, cmd::transfer, data, n);
}

// 0 can mean "not all there" because a whole answer is at least its 3 header bytes. C0 01 00 00
// gives 4; the same without its last byte gives 0.
std::size_t whole_answer(const std::uint8_t* bytes, std::size_t n) {
    if (n < header) return 0;
    const std::size_t len = std::size_t(bytes[1]) | std::size_t(bytes[2]) << 8;
    return n - header < len ? 0 : header + len;
}

// Empty input gives an empty list, not nullopt. One cut-off answer at the end discards the whole
// ones before it too.
std::optional<std::vector<Answer>> split(const std::uint8_t* bytes, std::size_t n) {
    std::vector<Answer> all;
    for (std::size_t at = 0; at < n;) {
        const std::size_t len = whole_answer(bytes + at, n - at);
        if (!len) return std::nullopt;
        all.push_back(
            {bytes[at], std::vector<std::uint8_t>(bytes + at + header, bytes + at + len)});
        at += len;
    }
    return all;
}

std::optional<std::uint16_t> version_of(const Answer& a) {
    if (a.command != cmd::info || a.data.size() < 2) return std::nullopt;
    return std::uint16_t(a.data[0] | a.data[1] << 8);
}

namespace {
// Half the period, rounded to the nearest nanosecond after the period itself is cut to whole ones:
// 218750 Hz gives 4571, then 2286. `hz` must not be 0.
std::uint32_t half_period_ns(std::uint32_t hz) {
    return (1'000'000'000u / hz + 1) / 2;
}

// The half period every phase of `t` needs: SK high and low (fSK within),
// DI set at the fall before the rise, DO read at most half a period after
// the rise that drives it.
std::uint32_t needed_half_ns(const hw::Timing& t) {
    return std::max(
        {min_ns(t, BusPhase::sk_high), min_ns(t, BusPhase::sk_low), t.di_setup_ns, t.do_valid_ns});
}
} // namespace

// Each base is walked from its fastest step down, and its first step that meets both limits is its
// candidate; the faster candidate wins, and a tie keeps the 60 MHz base. For a 250 kHz limit the
// 60 MHz base ends at 468750 Hz with nothing to offer, while 28 MHz shifted by 7 gives 218750 Hz,
// taken if its 2286 ns half period is long enough.
std::optional<Clock> clock_for(const hw::Timing& t, const Firmware& fw) {
    const std::uint32_t need = needed_half_ns(t);
    std::optional<Clock> best;
    auto consider = [&](std::uint32_t base, bool slow) {
        for (std::uint8_t i = 0; i <= slowest_index; ++i) {
            const std::uint32_t hz = base >> i;
            if (half_period_ns(hz) < need || hz > t.sk_max_hz) continue;
            if (!best || hz > best->hz) best = Clock{i, slow, hz};
            return;
        }
    };
    consider(base_hz, false);
    if (fw.slow_base()) consider(slow_base_hz, true);
    return best;
}

// The two frequencies in the text are base_hz and slow_base_hz at slowest_index (each divided by
// 128), so they must change along with those constants.
std::string too_fast_line(const std::string& who, const Firmware& fw) {
    return who + " (firmware " + hex4(fw.version) +
           ") clocks SK no slower than 468.75 kHz, above the 250 kHz a low-voltage 93C66 takes "
           "(--bus=slow, the default; firmware 0x0341 or later, or a CH347F, goes down to "
           "218.75 kHz); --bus=fast only for a pager known to have a 5 V part";
}

// Bytes not set below stay zero. The block carries the prescaler but not the base clock, so a
// clock with `slow_base` set needs the put_base_clock command as well.
std::vector<std::uint8_t> config_bytes(const Clock& c) {
    std::vector<std::uint8_t> b(config_size, 0);
    auto u16 = [&b](std::size_t at, std::uint16_t v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    };
    u16(0, 0);                           // two-line full duplex
    u16(2, 0x0104);                      // master
    u16(4, 0);                           // 8-bit data
    u16(6, 0);                           // CPOL 0: SK idles low
    u16(8, 0);                           // CPHA 0: DI taken on the rise
    u16(10, 0x0200);                     // software CS
    // The index sits three bits up in its field: index 7 is written as 56.
    u16(12, std::uint16_t(c.index * 8)); // prescaler
    u16(14, 0);                          // MSB first
    u16(16, 7);                          // CRC polynomial (unused)
    u16(18, 0);                          // no pause between bytes
    b[20] = 0x00;                        // MOSI low while reading: no start bit
    b[21] = 0x80;                        // CS0 active high
    return b;
}

void put_config(std::vector<std::uint8_t>& out, const Clock& c) {
    const std::vector<std::uint8_t> b = config_bytes(c);
    put(out, cmd::config, b.data(), b.size());
}

void put_base_clock(std::vector<std::uint8_t>& out) {
    put(out, cmd::base_clock, &slow_base_code, 1);
}

// Zeros go in front so that the last clock ends a byte. With width 11 and 17 reads, `rise` needs
// 28 clocks, 4 of padding and 4 bytes, and the first read is bit 15, just after the last sent bit.
// `fall` needs 27 clocks and 5 of padding, and bit 15 is then the last sent bit's own clock.
// `width` runs from 1 to 32.
Shift shift_of(std::uint32_t bits, int width, std::size_t reads, Sample s) {
    // Read by the rise: the first bit comes one clock after the last sent.
    // Read later in the period: on the last sent bit's own clock.
    const std::size_t late = s == Sample::fall && reads > 0 ? 1 : 0;
    const std::size_t clocks = std::size_t(width) + reads - late;
    // The outer remainder makes the padding 0, not 8, when the clocks already fill whole bytes.
    const std::size_t pad = (8 - clocks % 8) % 8;
    Shift sh;
    sh.mosi.assign((pad + clocks) / 8, 0);
    for (int k = 0; k < width; ++k)
        if (bits >> (width - 1 - k) & 1) {
            const std::size_t at = pad + std::size_t(k);
            sh.mosi[at / 8] |= std::uint8_t(0x80 >> at % 8);
        }
    sh.first_read = pad + std::size_t(width) - late;
    return sh;
}

std::optional<Selector> parse_selector(const std::string& text, std::string& error) {
    const std::vector<std::string> parts = wiring::split(text, ',');
    const std::vector<std::string> head = wiring::split(parts[0], ':');
    Selector s;
    // Either no ids or both: a lone vendor id (two parts) is refused here as an unknown adapter.
    if (head[0] != "ch347" || (head.size() != 1 && head.size() != 3)) {
        error = "unknown adapter '" + text +
                "' (known: --adapter=ch347[:VID:PID][,sample=auto|rise|fall][,chain=auto|on|off])";
        return std::nullopt;
    }
    // Zero ids are refused because a zero `vid` in the selector stands for either known chip.
    if (head.size() == 3 && (!wiring::parse_usb_id(head[1], s.vid) ||
                             !wiring::parse_usb_id(head[2], s.pid) || !s.vid || !s.pid)) {
        error = "--adapter=ch347:VID:PID needs two hexadecimal USB ids such as ch347:1a86:55db";
        return std::nullopt;
    }
    // Settings apply from left to right, so a later one overrides an earlier one of the same kind:
    // sample=rise,sample=auto ends as automatic.
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string& p = parts[k];
        if (p == "sample=auto")
            s.sample.reset();
        else if (p == "sample=rise")
            s.sample = Sample::rise;
        else if (p == "sample=fall")
            s.sample = Sample::fall;
        else if (p == "chain=auto" || p == "chain=on" || p == "chain=off")
            s.chain = p == "chain=on"    ? Choice::yes
                      : p == "chain=off" ? Choice::no
                                         : Choice::automatic;
        else {
            error = "unknown setting '" + p +
                    "' of --adapter=ch347 (known: sample=auto|rise|fall, chain=auto|on|off)";
            return std::nullopt;
        }
    }
    return s;
}

} // namespace pager::ch347
