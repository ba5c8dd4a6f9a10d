// Byte access to I/O ports, as the program's DOS ancestor had it. One back end
// is active: the ppdev driver, the simulated adapter, or a tracing wrapper
// around either. 16-bit accesses are two byte accesses, low byte first.
#pragma once

#include <cstdint>

#include "platform/program_end.h"

namespace pager {

// CLOCK_MONOTONIC in nanoseconds; counts its reads (clock_reads) so that the
// cost of the holds can be measured.
std::uint64_t monotonic_ns();
extern std::uint64_t clock_reads;

class PortIO {
  public:
    virtual ~PortIO() = default;
    virtual std::uint8_t in(std::uint16_t address) = 0;
    virtual void out(std::uint16_t address, std::uint8_t value) = 0;
    // Time on the bus in microseconds: simulated time in simulation, wall-clock
    // time on hardware. Bounds the ready poll.
    virtual std::uint64_t now_us() = 0;
    // The same clock in nanoseconds: the bus's holds are measured on it.
    virtual std::uint64_t now_ns() { return now_us() * 1000; }
    // Returns once now_ns() has reached `t`: hardware spins on the monotonic
    // clock, the simulation moves its clock on. A back end with no time of
    // its own (a test's bare registers) does not wait.
    virtual void hold_until_ns(std::uint64_t t) { (void)t; }
    // Time passing away from the bus (the console's waits): lived through on
    // hardware already; the simulation moves its clock on.
    virtual void idle_ns(std::uint64_t ns) { (void)ns; }
};

// A back end on real hardware: its bus time is the monotonic clock.
class WallClockPorts : public PortIO {
  public:
    std::uint64_t now_us() override { return monotonic_ns() / 1000; }
    std::uint64_t now_ns() override { return monotonic_ns(); }
    void hold_until_ns(std::uint64_t t) override;
};

namespace detail {
extern PortIO* active_ports;
} // namespace detail

// The active back end; the default has no ports at all (every address reads
// 0xFF and ignores writes). Inline: each bit on the bus is several accesses.
inline PortIO& ports() {
    return *detail::active_ports;
}
void set_ports(PortIO* backend); // nullptr restores the empty bus

inline std::uint8_t inportb(std::uint16_t address) {
    poll_signals();
    return ports().in(address);
}
inline void outportb(std::uint16_t address, std::uint8_t value) {
    poll_signals();
    ports().out(address, value);
}
std::uint16_t inport(std::uint16_t address);              // A low, A + 1 high
void outport(std::uint16_t address, std::uint16_t value); // A low, A + 1 high

// Wall-clock microseconds from a steady clock, for back ends on real hardware.
std::uint64_t steady_us();

} // namespace pager
