// The moves of the bus, each made of calls of the line-level bus.
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"

namespace pager {

std::uint16_t lptdata = 0;
std::uint16_t lptstat = 0;
std::array<std::uint32_t, hw::words> write_check{};
std::uint64_t de_lay_calls = 0;

void reset_link() {
    lptdata = 0;
    lptstat = 0;
    write_check.fill(0);
    de_lay_calls = 0;
    parallel_port_bus().reset();
}

// A mark of the instruction's pacing, counted; the bus's holds beside it keep
// each phase to its minimum.
void de_lay(std::uint16_t inn) {
    (void)inn;
    ++de_lay_calls;
}

void raise_line(std::uint8_t mask) {
    bus().raise(mask);
}

void lower_line(std::uint8_t mask) {
    bus().lower(mask);
}

void put_bit(bool b) {
    if (b)
        raise_line(line::DI);
    else
        lower_line(line::DI);
    bus().hold(BusPhase::di_setup);
}

void clock_pulse() {
    Bus& b = bus();
    b.raise(line::SK);
    b.hold(BusPhase::sk_high);
    de_lay(2);
    b.lower(line::SK);
    b.hold(BusPhase::sk_low);
    de_lay(2);
}

void bare_clock_pulse() {
    Bus& b = bus();
    b.raise(line::SK);
    b.hold(BusPhase::sk_high);
    b.lower(line::SK);
    b.hold(BusPhase::sk_low);
}

bool sample_do() {
    return bus().sample_do();
}

void send_bit(bool b) {
    put_bit(b);
    clock_pulse();
}

bool receive_bit() {
    clock_pulse();
    bus().hold(BusPhase::do_valid);
    return sample_do();
}

void send_field(std::uint32_t v, int width) {
    for (std::uint32_t mask = 1u << (width - 1); mask; mask >>= 1)
        send_bit(v & mask);
}

// The 16 bits are queued and resolved together: one exchange for the whole
// word on an adapter whose every access is a round trip.
std::uint32_t receive_word() {
    const std::size_t first = queue_word();
    bus().resolve();
    return word_at(first);
}

std::size_t queue_word() {
    Bus& b = bus();
    std::size_t first = 0;
    for (int k = 0; k < hw::word_bits; ++k) {
        clock_pulse();
        b.hold(BusPhase::do_valid);
        std::size_t n = b.queue_do();
        if (k == 0) first = n;
    }
    return first;
}

std::uint32_t word_at(std::size_t first) {
    Bus& b = bus();
    std::uint32_t w = 0;
    for (int k = 0; k < hw::word_bits; ++k)
        w = w << 1 | std::uint32_t(b.sampled(first + std::size_t(k)));
    return w;
}

void raise_upper_lines() {
    for (std::uint8_t m : line::upper)
        raise_line(m);
}

void lower_upper_lines() {
    for (std::uint8_t m : line::upper)
        lower_line(m);
}

void clear_port() {
    bus().clear();
}

bool adapter_present() {
    Bus& b = bus();
    b.raise(line::LOOP);
    bool high = b.sample_loop();
    b.lower(line::LOOP);
    bool low = !b.sample_loop();
    return high && low;
}

} // namespace pager
