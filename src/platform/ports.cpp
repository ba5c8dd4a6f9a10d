/*
 * Sends port accesses through one replaceable back end, with an empty bus standing in when none is
 * set, and supplies the clocks that timing on real hardware relies on.
 */
#include "platform/ports.h"

#include <chrono>
#include <ctime>

namespace pager {

namespace {
class NoPorts final : public PortIO {
  public:
    std::uint8_t in(std::uint16_t) override { return 0xFF; }
    void out(std::uint16_t, std::uint8_t) override {}
    // Time moves on even without ports, so a wait bounded by now_us() still ends.
    std::uint64_t now_us() override { return steady_us(); }
};
NoPorts no_ports;
} // namespace

PortIO* detail::active_ports = &no_ports;

void set_ports(PortIO* backend) {
    detail::active_ports = backend ? backend : &no_ports;
}

std::uint16_t inport(std::uint16_t address) {
    std::uint16_t lo = inportb(address);
    // The cast wraps the address: after 0xFFFF comes 0.
    std::uint16_t hi = inportb(std::uint16_t(address + 1));
    // Low 0x34 and high 0x12 give 0x1234.
    return std::uint16_t(lo | hi << 8);
}

void outport(std::uint16_t address, std::uint16_t value) {
    outportb(address, std::uint8_t(value & 0xFF));
    outportb(std::uint16_t(address + 1), std::uint8_t(value >> 8));
}

std::uint64_t clock_reads = 0;

std::uint64_t monotonic_ns() {
    ++clock_reads;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

// Busy-waits: the holds are microseconds, far below what a sleep can give.
void WallClockPorts::hold_until_ns(std::uint64_t t) {
    // Reads the clock at least once, even when t has already passed.
    while (monotonic_ns() < t) {
    }
}

std::uint64_t steady_us() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace pager
