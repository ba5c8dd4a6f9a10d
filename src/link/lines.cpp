// The moves of the bus. Each line change reads the data register back and
// writes it with one bit changed, so no copy of the register is kept.
//
// Each bus phase lasts at least what the part's AC class asks: before an edge
// the move waits until the limits that end there are met, measured from the
// edges they start at (stamped on the bus clock as each write returns, so
// never early). The waits add time, never port accesses; where the port's own
// accesses took long enough a wait is one look at the clock.
#include <algorithm>

#include "link/link.h"
#include "platform/ports.h"

namespace pager {

std::uint16_t lptdata = 0;
std::uint16_t lptstat = 0;
std::array<std::uint32_t, 256> write_check{};
std::uint64_t de_lay_calls = 0;
std::uint64_t bus_holds = 0;

namespace {
const AcTiming* pace = &slow_part;
std::uint8_t lines_now = 0; // the data register as the last move left it
// Bus-clock times of the last edges; 0: none yet.
std::uint64_t sk_rise = 0, sk_fall = 0, cs_rise = 0, cs_fall = 0, di_moved = 0;
bool do_valid = false; // DO is known valid until the next edge

std::uint64_t after(std::uint64_t at, std::uint32_t min) {
    return at ? at + min : 0;
}

void hold_until(std::uint64_t t) {
    if (!t) return;
    ++bus_holds;
    PortIO& p = ports();
    if (p.now_ns() < t) p.hold_until_ns(t);
}

// The earliest bus time at which the lines may go from `from` to `to`.
std::uint64_t earliest(std::uint8_t from, std::uint8_t to) {
    const AcTiming& t = *pace;
    const std::uint8_t moved = from ^ to;
    std::uint64_t at = 0;
    if (moved & line::SK) {
        if (to & line::SK)
            at = std::max({after(sk_fall, t.sk_low_ns), after(sk_rise, t.sk_period_ns),
                           after(di_moved, t.di_setup_ns), after(cs_rise, t.cs_setup_ns)});
        else // SK stays high until DO is valid, so the bit is there at the fall
            at = after(sk_rise, std::max(t.sk_high_ns, t.pd_ns));
    }
    if (moved & line::DI) at = std::max(at, after(sk_rise, t.di_hold_ns));
    if (moved & to & line::CS) at = std::max(at, after(cs_fall, t.cs_low_ns));
    return at;
}

void move(std::uint8_t from, std::uint8_t to) {
    const std::uint8_t moved = std::uint8_t((from ^ to) & (line::SK | line::CS | line::DI));
    if (moved) hold_until(earliest(from, to));
    outportb(lptdata, to);
    lines_now = to;
    if (!moved) return;
    do_valid = false;
    const std::uint64_t now = ports().now_ns();
    if (moved & line::SK) (to & line::SK ? sk_rise : sk_fall) = now;
    if (moved & line::CS) (to & line::CS ? cs_rise : cs_fall) = now;
    if (moved & line::DI) di_moved = now;
}
} // namespace

void set_bus_timing(const AcTiming& t) {
    pace = &t;
}
const AcTiming& bus_timing() {
    return *pace;
}

void reset_link() {
    lptdata = 0;
    lptstat = 0;
    write_check.fill(0);
    de_lay_calls = 0;
    bus_holds = 0;
    pace = &slow_part;
    lines_now = 0;
    sk_rise = sk_fall = cs_rise = cs_fall = di_moved = 0;
    do_valid = false;
}

// The moves hold each phase themselves, at its edge: this marks the pacing.
void de_lay(std::uint16_t inn) {
    (void)inn;
    ++de_lay_calls;
}

void raise_line(std::uint8_t mask) {
    std::uint8_t v = inportb(lptdata);
    move(v, std::uint8_t(v | mask));
}

void lower_line(std::uint8_t mask) {
    std::uint8_t v = inportb(lptdata);
    move(v, std::uint8_t(v & ~mask));
}

void put_bit(bool b) {
    if (b)
        raise_line(line::DI);
    else
        lower_line(line::DI);
}

void clock_pulse() {
    raise_line(line::SK);
    de_lay(2);
    lower_line(line::SK);
    de_lay(2);
}

void bare_clock_pulse() {
    raise_line(line::SK);
    lower_line(line::SK);
}

// DO is valid tPD after the SK rise that drives it, and the status tSV after
// the CS rise; once waited for, it stays so until the next edge.
bool sample_do() {
    if (!do_valid && (lines_now & line::CS))
        hold_until(std::max(after(sk_rise, pace->pd_ns), after(cs_rise, pace->sv_ns)));
    do_valid = true;
    return inportb(lptstat) & status::DO;
}

void send_bit(bool b) {
    put_bit(b);
    clock_pulse();
}

bool receive_bit() {
    clock_pulse();
    return sample_do();
}

void send_field(std::uint32_t v, int width) {
    for (std::uint32_t mask = 1u << (width - 1); mask; mask >>= 1)
        send_bit(v & mask);
}

std::uint32_t receive_word() {
    std::uint32_t w = 0;
    for (std::uint32_t mask = 0x8000; mask; mask >>= 1)
        if (receive_bit()) w |= mask;
    return w;
}

void raise_upper_lines() {
    for (std::uint8_t m = 0x10; m; m = std::uint8_t(m << 1))
        raise_line(m);
}

void lower_upper_lines() {
    for (std::uint8_t m = 0x10; m; m = std::uint8_t(m << 1))
        lower_line(m);
}

void clear_port() {
    move(lines_now, 0);
}

bool adapter_present() {
    raise_line(line::LOOP);
    bool high = inportb(lptstat) & status::LOOP_IN;
    lower_line(line::LOOP);
    bool low = !(inportb(lptstat) & status::LOOP_IN);
    return high && low;
}

} // namespace pager
