// An adapter that is not a parallel port seen as the parallel-port adapter's
// registers, for the one part of the program that speaks to registers rather
// than lines: the start-up detection, which so runs alike on every back end.
// The data register at the base is the link's lines as the bus drives them (a
// write changes the lines that differ, one at a time); the status register is
// the loopback's sense and DO, read in one round trip. Every other address
// reads 0xFF and ignores writes, as a port with nothing there.
#pragma once

#include <cstdint>

#include "hw/hardware.h"
#include "link/bitbang.h"
#include "platform/ports.h"

namespace pager {

class RegisterView final : public PortIO {
  public:
    explicit RegisterView(BitBangBus& bus, std::uint16_t base = 0x378) : bus_(bus), base_(base) {}
    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint64_t now_us() override { return bus_.now_us(); }
    std::uint16_t base() const { return base_; }

    // Status bits that take no part in the link, as the simulated adapter
    // shows them.
    static constexpr std::uint8_t other_status = hw::status::other;

  private:
    BitBangBus& bus_;
    std::uint16_t base_;
};

} // namespace pager
