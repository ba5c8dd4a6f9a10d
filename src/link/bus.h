// The line-level bus under the link: what the link does to the adapter's
// lines, said without PC registers, so that one link drives every adapter.
//
// Lines are named by the masks of hw::line (DI, LOOP, CS, SK, the upper
// lines); a back end maps them to its own pins. Inputs are DO and the
// loopback sense (hw::status).
//
// A back end implements:
//   raise(mask), lower(mask)  drive the lines of `mask` high or low, the rest
//                             as they are. The link gives one line at a time.
//   clear()                   every output low at once.
//   sample_do(), sample_loop()
//                             the input's level now (one round trip on a USB
//                             adapter).
//   queue_do()                DO as it will be at this point of the line
//                             sequence; the value may come later. Returns its
//                             index in the current batch: 0 for the first
//                             queue_do() after a resolve(), then 1, 2, ...
//   resolve()                 makes every queued sample of the batch readable
//                             through sampled(index) (a USB adapter flushes
//                             its stream and reads the answers here). The
//                             batch stays readable until the next queue_do().
//   batch_samples()           how many samples the link may queue before one
//                             resolve(). A whole-memory read queues the READs
//                             of as many whole words as fit (16 samples a
//                             word, 17 under an answer check; one word at
//                             least), resolves once, and only then takes the
//                             group's words. 1, the default: every word
//                             resolves on its own, all a bus that reads each
//                             sample at once needs.
//   hold(phase)               the phase lasts at least its minimum for the
//                             bus's class of part, given when the bus is
//                             made (hw::slow unless the user says the pager's
//                             memory is a fast one, --bus=fast): a monotonic
//                             clock on hardware, simulated time in the
//                             simulator, the bit-bang clock on a USB adapter.
//                             It adds time, never a port access. A back end
//                             may wait at once, before the next line change,
//                             or (as the engine of link/bitbang.h does) only
//                             at the move that ends the phase: the SK rise
//                             for sk_low, cs_setup and di_setup, the SK fall
//                             for sk_high, the CS rise for cs_low, the DO
//                             sample for do_valid and status_valid.
//   now_us()                  bus time in microseconds (simulated time in the
//                             simulator): bounds the ready poll.
//   frames()                  (optional) the frame-level engine of an adapter
//                             that shifts whole selections (link/frames.h);
//                             nullptr, the default: the link moves the lines.
//
// The link calls hold() after the move that starts each phase: sk_high after
// SK rises, sk_low after it falls, cs_setup after CS rises for an
// instruction, di_setup after DI is put for the next rise, cs_low after CS
// falls at an instruction's end, do_valid before a DO sample taken in a clock
// pulse, status_valid after CS rises for the ready poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/hardware.h"
#include "link/frames.h"

namespace pager {

enum class BusPhase : std::uint8_t {
    sk_high,      // SK high (tSKH)
    sk_low,       // SK low (tSKL)
    cs_setup,     // CS high before the first SK rise (tCSS)
    cs_low,       // CS low between instructions (tCS)
    di_setup,     // DI stable before the SK rise (tDIS)
    do_valid,     // DO valid after the SK rise that drives it (tPD)
    status_valid, // ready/busy valid after CS rises (tSV)
};
constexpr int bus_phases = int(BusPhase::status_valid) + 1;

// The minimum duration of a phase for a class of part, in nanoseconds. SK's
// high and low phases also keep the clock at or below fSK: a slow part's
// tSKH and tSKL alone would allow twice its highest clock.
constexpr std::uint32_t min_ns(const hw::Timing& t, BusPhase p) {
    const std::uint32_t half_period = (1'000'000'000u / t.sk_max_hz + 1) / 2;
    switch (p) {
    case BusPhase::sk_high:
        return t.sk_high_ns > half_period ? t.sk_high_ns : half_period;
    case BusPhase::sk_low:
        return t.sk_low_ns > half_period ? t.sk_low_ns : half_period;
    case BusPhase::cs_setup:
        return t.cs_setup_ns;
    case BusPhase::cs_low:
        return t.cs_low_ns;
    case BusPhase::di_setup:
        return t.di_setup_ns;
    case BusPhase::do_valid:
        return t.do_valid_ns;
    case BusPhase::status_valid:
        return t.status_valid_ns;
    }
    return 0;
}

// SK stays high until DO is valid, so that the bit is there at the fall, where
// a logic analyser's Microwire decoder takes it.
static_assert(min_ns(hw::fast, BusPhase::sk_high) >= hw::fast.do_valid_ns);
static_assert(min_ns(hw::slow, BusPhase::sk_high) >= hw::slow.do_valid_ns);

class Bus {
  public:
    virtual ~Bus() = default;
    virtual void raise(std::uint8_t mask) = 0;
    virtual void lower(std::uint8_t mask) = 0;
    virtual void clear() = 0;
    virtual bool sample_do() = 0;
    virtual bool sample_loop() = 0;
    virtual std::size_t queue_do() = 0;
    virtual void resolve() = 0;
    virtual bool sampled(std::size_t index) const = 0;
    virtual std::size_t batch_samples() const { return 1; }
    virtual void hold(BusPhase phase) = 0;
    virtual std::uint64_t now_us() = 0;
    virtual FrameEngine* frames() { return nullptr; }
};

// The active bus; the default is the parallel-port adapter on the active
// port back end.
namespace detail {
extern Bus* active_bus;
}
inline Bus& bus() {
    return *detail::active_bus;
}
void set_bus(Bus* b); // nullptr restores the parallel-port adapter

} // namespace pager
