// The bit-bang engine straight on the simulated part's pins, for the targets
// that move whole memories through the form. The port registers and the
// adapter between bus and part cost a third of each input and are the same
// for every one (only the words' values differ); the form, the link and the
// engine above them, and the part below, are the program's own. The adapter
// still answers the start-up's loopback test on its registers.
#pragma once

#include <cstdint>

#include "link/bitbang.h"
#include "sim/eeprom93c66.h"

namespace pager::fuzz {

// What can go wrong on the pins: the adapter pulled after some accesses (the
// loopback and DO read low, the part sees no more line changes), or no pager
// (the part sees nothing, DO floats high).
struct PinFaults {
    std::uint64_t unplug_after = 0; // 0: never
    bool no_pager = false;
};

class PartBus final : public BitBang<PartBus> {
  public:
    explicit PartBus(Eeprom93C66& part, PinFaults faults = {})
        : BitBang(hw::slow), part_(part), faults_(faults) {}
    std::uint64_t now_us() override { return clock_ns_ / 1000; }

  private:
    friend class BitBang<PartBus>;
    // As the simulated adapter: each access takes its time.
    static constexpr std::uint64_t access_ns = 1000;

    std::uint8_t read_lines() { return lines_; }
    void write_lines(std::uint8_t lines);
    std::uint8_t read_inputs(std::uint8_t which);
    std::uint64_t clock_ns() { return clock_ns_; }
    void wait_until_ns(std::uint64_t t) {
        if (t > clock_ns_) clock_ns_ = t;
    }

    bool unplugged() const { return faults_.unplug_after && accesses_ > faults_.unplug_after; }

    Eeprom93C66& part_;
    PinFaults faults_;
    std::uint64_t accesses_ = 0;
    std::uint8_t lines_ = 0;
    std::uint64_t clock_ns_ = 0;
};

} // namespace pager::fuzz

namespace pager {
// Made in part_bus.cpp, built without coverage as the transport is.
extern template class BitBang<fuzz::PartBus>;
} // namespace pager
