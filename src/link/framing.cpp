// The heads of the four Microwire instructions the pager's memory is spoken
// to with. READ and WRITE are left open (CS high) for the caller to send the
// address and move the data; EWEN and EWDS are sent complete. On a frame
// engine (link/frames.h) each goes as one selection of the same bits.
#include "link/bus.h"
#include "link/link.h"

namespace pager {

namespace {
// CS up, then the start bit 1 clocked by a bare pulse. DI goes low before it
// goes high, so the memory sees a clean rise even when DI was already high.
void start_bit() {
    raise_line(line::CS);
    bus().hold(BusPhase::cs_setup);
    lower_line(line::SK);
    lower_line(line::DI);
    raise_line(line::DI);
    bus().hold(BusPhase::di_setup);
    bare_clock_pulse();
}

// EWDS goes out without any pacing: each bit put, then a bare pulse.
void send_bare_field(std::uint32_t v, int width) {
    for (std::uint32_t mask = 1u << (width - 1); mask; mask >>= 1) {
        put_bit(v & mask);
        bare_clock_pulse();
    }
}
} // namespace

Selection read_selection(std::uint32_t address, std::size_t reads) {
    return {1u << 10 | 0b10u << 8 | (address & hw::address_mask), 3 + hw::address_bits, reads};
}

Selection write_selection(std::uint32_t address, std::uint32_t word) {
    return {1u << 26 | 0b01u << 24 | (address & hw::address_mask) << 16 | (word & hw::word_mask),
            3 + hw::address_bits + hw::word_bits, 0};
}

namespace {
// EWEN (00 11xxxxxx) and EWDS (00 00xxxxxx) as one selection, sent at once.
void send_selection(FrameEngine& f, std::uint32_t address_bits) {
    f.queue({1u << 10 | address_bits, 3 + hw::address_bits, 0});
    bus().resolve();
}
} // namespace

void ReadCommand() {
    start_bit();
    de_lay(2);
    send_bit(1);
    send_bit(0);
}

void WriteCommand() {
    start_bit();
    send_bit(0);
    send_bit(1);
}

void wenp() {
    if (FrameEngine* f = bus().frames()) return send_selection(*f, 0xC0);
    start_bit();
    de_lay(2);
    send_field(0b00, 2);
    send_field(0xC0, hw::address_bits);
    lower_line(line::CS);
    bus().hold(BusPhase::cs_low);
    de_lay(2);
}

void wdsp() {
    if (FrameEngine* f = bus().frames()) return send_selection(*f, 0x00);
    start_bit();
    send_bare_field(0b00, 2);
    send_bare_field(0x00, hw::address_bits);
    lower_line(line::CS);
    bus().hold(BusPhase::cs_low);
}

} // namespace pager
