// Parallel ports as the Linux ppdev driver shows them, for the FUSE test
// server: each port has a data latch, a control register and a status
// register; one of them may carry the programming adapter (data bit 1 looped
// to status bit 4, the pager memory's DO on status bit 5). Open files are
// handles; claiming follows the driver's rules for PPEXCL and PPCLAIM.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_adapter.h" // BusDevice: the pager memory behind the adapter

namespace pager::fuse_test {

struct PortCounters {
    unsigned opens = 0;          // open() calls that succeeded
    unsigned claims = 0;         // PPCLAIM calls that succeeded
    unsigned releases = 0;       // PPRELEASE calls that succeeded
    unsigned closed_claimed = 0; // closes of a handle still holding the claim
    unsigned refused = 0;        // PPCLAIM calls refused (port taken)
    std::uint64_t accesses = 0;  // register reads and writes
};

class EmulatedParport {
  public:
    EmulatedParport(std::uint16_t base, bool adapter) : base_(base), adapter_(adapter) {}

    void attach(BusDevice* memory) { memory_ = memory; }
    void deny_open(bool deny) { deny_ = deny; }
    // Another driver (the printer driver lp) holds the port: every claim is
    // refused with EBUSY.
    void hold_elsewhere(bool held) { held_elsewhere_ = held; }

    // 0 or a negative errno, as the FUSE callbacks return them.
    int open(std::uint64_t handle);
    void close(std::uint64_t handle);
    // The ppdev ioctl `cmd` with its argument area `data` (in or out).
    int ioctl(std::uint64_t handle, unsigned cmd, void* data);

    std::uint16_t base() const { return base_; }
    std::uint8_t data() const { return data_; }
    // One line: the registers, the claim and the counters.
    std::string state_line(const std::string& name) const;

    // Status bits of a port with nothing attached: the inputs float high
    // (BUSY reads inverted, so bit 7 is 0).
    static constexpr std::uint8_t idle_status = 0x7F;

  private:
    struct Handle {
        bool excl = false;       // PPEXCL asked for
        bool registered = false; // first PPCLAIM done (lasts until close)
        bool claimed = false;
    };
    std::uint8_t status();
    void data_written();

    std::uint16_t base_;
    bool adapter_;
    bool deny_ = false;
    bool held_elsewhere_ = false;
    BusDevice* memory_ = nullptr;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    bool reverse_ = false; // data lines not driven (PPDATADIR 1)
    std::map<std::uint64_t, Handle> handles_;
    PortCounters n_;
};

} // namespace pager::fuse_test
