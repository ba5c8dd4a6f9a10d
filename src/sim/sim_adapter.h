// The simulated programming adapter on one parallel-port base: the data
// register reads back what was written, status bit 4 follows data bit 1 (the
// loopback), status bit 5 is the memory's DO. Every other base reads 0xFF.
// Simulated time advances by one access time (1 us unless set) per port
// access, and by the holds and waits of the program.
#pragma once

#include <cstdint>

#include "hw/hardware.h"
#include "platform/ports.h"
#include "platform/trace.h" // DoLevel

namespace pager {

// What is plugged into the adapter's 6-pin header: the pager's memory. Times
// are the bus's, in nanoseconds.
class BusDevice {
  public:
    virtual ~BusDevice() = default;
    // The levels of CS, SK and DI after a write of the data register.
    virtual void drive(bool cs, bool sk, bool di, std::uint64_t now_ns) = 0;
    // The level of DO (true = high) as a read of the status register takes it.
    virtual bool sample_do(std::uint64_t now_ns) = 0;
    // Until when (exclusive) DO keeps the level sample_do() just gave, as
    // long as no line changes: the adapter need not ask again before then.
    // The default asks on every status read.
    virtual std::uint64_t do_steady_until(std::uint64_t now_ns) { return now_ns; }
    // DO without a sample (for the trace): checks nothing.
    virtual DoLevel probe_do(std::uint64_t now_ns) = 0;
};

struct SimAdapterOptions {
    std::uint16_t base = 0x378;
    bool no_adapter = false; // nothing on the port: the loopback stays low
    // The adapter is pulled after this many port accesses: from then on the
    // loopback and DO read low and the memory sees no more line changes.
    std::uint64_t unplug_after = 0; // 0: never
    std::uint64_t access_ns = 1000; // simulated time of one port access
    // The adapter's CS line reaches no pin of the memory: the memory stays
    // deselected, takes no instruction and leaves DO to the pull-up.
    bool cs_unwired = false;
};

class SimAdapter final : public PortIO {
  public:
    explicit SimAdapter(SimAdapterOptions opt = {}, BusDevice* memory = nullptr)
        : opt_(opt), memory_(memory), unplug_at_(opt.no_adapter     ? 0
                                                 : opt.unplug_after ? opt.unplug_after
                                                                    : ~std::uint64_t(0)) {}

    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint64_t now_us() override { return clock_ns_ / 1000; }
    std::uint64_t now_ns() override { return clock_ns_; }
    void hold_until_ns(std::uint64_t t) override {
        if (t > clock_ns_) clock_ns_ = t;
    }
    void idle_ns(std::uint64_t ns) override { clock_ns_ += ns; }

    void attach(BusDevice* memory) {
        memory_ = memory;
        do_until_ = 0;
    }
    std::uint16_t base() const { return opt_.base; }
    std::uint8_t data() const { return data_; }
    std::uint64_t accesses() const { return accesses_; }
    // DO on the status pin now, without a port access or a sample (for the
    // bus trace, which shows DO as the memory drives it).
    DoLevel line_do() {
        if (unplugged()) return {false, ~std::uint64_t(0), false}; // nothing plugged in: 0
        if (!memory_) return {};                                   // the pull-up
        return memory_->probe_do(clock_ns_);
    }
    bool unplugged() const { return accesses_ > unplug_at_; }

    // Status bits that take no part in the link (nERROR, SELECT, ... as a
    // port with nothing else attached shows them).
    static constexpr std::uint8_t other_status = hw::status::other;

  private:
    SimAdapterOptions opt_;
    BusDevice* memory_;
    std::uint64_t unplug_at_; // the access count after which the adapter is gone
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    std::uint64_t clock_ns_ = 0;
    std::uint64_t accesses_ = 0;
    void refresh_do();
    bool do_ = true;             // DO as last asked
    std::uint64_t do_until_ = 0; // and how long that answer holds
};

} // namespace pager
