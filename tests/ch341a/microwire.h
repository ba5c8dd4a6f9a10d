// A Microwire READ of one word put into a CH341A stream, every phase held for
// a class of part as the link holds it (each hold a wait right after the move
// that starts its phase): for the tests that drive the chip without the link.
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

class MicrowireReader {
  public:
    MicrowireReader(Stream& s, const PinMap& m, const hw::Timing& t) : s_(s), m_(m), t_(t) {}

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

    std::uint16_t word(const std::vector<std::uint8_t>& samples,
                       const std::array<std::size_t, 16>& slots) const {
        std::uint16_t w = 0;
        for (std::size_t slot : slots)
            w = std::uint16_t(w << 1 | ((samples.at(slot) & m_.bit(Line::dout)) ? 1 : 0));
        return w;
    }

  private:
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
