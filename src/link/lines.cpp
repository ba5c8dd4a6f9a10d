// The moves of the bus. Each line change reads the data register back and
// writes it with one bit changed, so no copy of the register is kept.
#include "link/link.h"

#include "platform/ports.h"

namespace pager {

std::uint16_t lptdata = 0;
std::uint16_t lptstat = 0;
std::array<std::uint32_t, 256> write_check{};
std::uint64_t de_lay_calls = 0;

void reset_link() {
    lptdata = 0;
    lptstat = 0;
    write_check.fill(0);
    de_lay_calls = 0;
}

// The port's own access time paces the bus; no extra wait is needed.
void de_lay(std::uint16_t inn) {
    (void)inn;
    ++de_lay_calls;
}

void raise_line(std::uint8_t mask) {
    outportb(lptdata, std::uint8_t(inportb(lptdata) | mask));
}

void lower_line(std::uint8_t mask) {
    outportb(lptdata, std::uint8_t(inportb(lptdata) & ~mask));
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

bool sample_do() {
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
    outportb(lptdata, 0);
}

bool adapter_present() {
    raise_line(line::LOOP);
    bool high = inportb(lptstat) & status::LOOP_IN;
    lower_line(line::LOOP);
    bool low = !(inportb(lptstat) & status::LOOP_IN);
    return high && low;
}

} // namespace pager
