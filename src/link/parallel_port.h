// The passive adapter on a parallel port, on the bit-bang engine: every line
// change reads the data register (lptdata) and writes it back with the line
// changed, so no copy of the register is kept; each sample is one read of the
// status register (lptstat), done at once. The holds run on the port's bus
// clock (PortIO::now_ns: monotonic on hardware, simulated in the simulator);
// the move that ends a phase waits for it (PortIO::hold_until_ns). Where the
// port's own accesses took long enough, that is one clock read.
#pragma once

#include <cstdint>

#include "hw/hardware.h"
#include "link/bitbang.h"
#include "link/link.h"
#include "platform/ports.h"

namespace pager {

class ParallelPortBus final : public BitBang<ParallelPortBus> {
  public:
    explicit ParallelPortBus(const hw::Timing& timing) : BitBang(timing) {}
    std::uint64_t now_us() override { return ports().now_us(); }

  private:
    friend class BitBang<ParallelPortBus>;
    std::uint8_t read_lines() { return inportb(lptdata); }
    void write_lines(std::uint8_t lines) { outportb(lptdata, lines); }
    std::uint8_t read_inputs(std::uint8_t) { return inportb(lptstat); }
    std::uint64_t clock_ns() { return ports().now_ns(); }
    void wait_until_ns(std::uint64_t t) {
        PortIO& p = ports();
        if (p.now_ns() < t) p.hold_until_ns(t);
    }
};

// Made once, in the link's own code (link/bus.cpp), not in each user's.
extern template class BitBang<ParallelPortBus>;

// The parallel-port adapter's own bus for the slow class of parts: the
// default of bus(), on the active port back end.
ParallelPortBus& parallel_port_bus();

} // namespace pager
