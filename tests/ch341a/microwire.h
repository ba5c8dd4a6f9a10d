// Microwire instructions put into a CH341A stream (READ, EWEN, WRITE with its
// ready poll asked ahead, EWDS), every phase held for a class of part as the
// link holds it (each hold a wait right after the move that starts its
// phase): for the tests that drive the chip without the link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ch341a/pins.h"
#include "ch341a/stream.h"
#include "hw/hardware.h"
#include "link/bus.h"

namespace pager::ch341a::emu {

class Microwire {
  public:
    Microwire(Stream& s, const PinMap& m, const hw::Timing& t) : s_(s), m_(m), t_(t) {}

    // Directions, every line low.
    void start() {
        s_.direct(m_.outputs());
        set(0);
        hold(BusPhase::cs_low);
    }

    // READ of word `address`: the slots of its sixteen bits, D15 first.
    std::array<std::size_t, 16> read(unsigned address) {
        set(hw::line::CS);
        hold(BusPhase::cs_setup);
        const std::uint32_t frame = 0b110u << hw::address_bits | (address & hw::address_mask);
        for (int b = 2 + hw::address_bits; b >= 0; --b)
            clock((frame >> b) & 1, false);
        // The dummy 0 comes with the last address bit's rise; D15 with the next.
        std::array<std::size_t, 16> slots{};
        for (std::size_t k = 0; k < 16; ++k)
            slots[k] = clock(false, true);
        set(0);
        hold(BusPhase::cs_low);
        return slots;
    }

    // EWEN and EWDS: 00 11xxxxxx and 00 00xxxxxx.
    void ewen() { instruction(0b10011u << (hw::address_bits - 2), 3 + hw::address_bits); }
    void ewds() { instruction(0b10000u << (hw::address_bits - 2), 3 + hw::address_bits); }

    // WRITE of `value` to `address`, then the ready poll asked ahead: CS up
    // again and DO sampled every `every_us` for `ahead_us`. The slots of the
    // poll's samples; the first that reads high ends the cycle.
    std::vector<std::size_t> write(unsigned address, std::uint16_t value, unsigned ahead_us,
                                   unsigned every_us) {
        const std::uint64_t frame =
            (std::uint64_t(0b101u << hw::address_bits | (address & hw::address_mask))
             << hw::word_bits) |
            value;
        instruction(frame, 3 + hw::address_bits + hw::word_bits);
        set(hw::line::CS);
        hold(BusPhase::status_valid);
        std::vector<std::size_t> slots;
        for (unsigned t = 0; t < ahead_us; t += every_us) {
            slots.push_back(s_.sample());
            s_.wait_ns(std::uint64_t(every_us) * 1000);
        }
        set(0);
        hold(BusPhase::cs_low);
        return slots;
    }

    bool high(const std::vector<std::uint8_t>& samples, std::size_t slot) const {
        return samples.at(slot) & m_.bit(Line::dout);
    }

    std::uint16_t word(const std::vector<std::uint8_t>& samples,
                       const std::array<std::size_t, 16>& slots) const {
        std::uint16_t w = 0;
        for (std::size_t slot : slots)
            w = std::uint16_t(w << 1 | ((samples.at(slot) & m_.bit(Line::dout)) ? 1 : 0));
        return w;
    }

  private:
    // CS up, `n` bits of `bits` (the start bit first), CS down.
    void instruction(std::uint64_t bits, int n) {
        set(hw::line::CS);
        hold(BusPhase::cs_setup);
        for (int b = n - 1; b >= 0; --b)
            clock((bits >> b) & 1, false);
        set(0);
        hold(BusPhase::cs_low);
    }
    void set(std::uint8_t lines) {
        lines_ = lines;
        s_.set(m_.pins_for(lines_));
    }
    void hold(BusPhase p) { s_.wait_ns(min_ns(t_, p)); }
    // One SK pulse with DI at `di`; the slot of DO sampled before the fall.
    std::size_t clock(bool di, bool sample) {
        const std::uint8_t with_di =
            di ? std::uint8_t(lines_ | hw::line::DI) : std::uint8_t(lines_ & ~hw::line::DI);
        if (with_di != lines_) {
            set(with_di);
            hold(BusPhase::di_setup);
        }
        set(std::uint8_t(lines_ | hw::line::SK));
        hold(BusPhase::sk_high);
        std::size_t slot = sample ? s_.sample() : 0;
        set(std::uint8_t(lines_ & ~hw::line::SK));
        hold(BusPhase::sk_low);
        return slot;
    }

    Stream& s_;
    PinMap m_;
    const hw::Timing& t_;
    std::uint8_t lines_ = 0;
};

} // namespace pager::ch341a::emu
