// The line-level bus over a back end's few primitives: one engine keeps the
// holds and the queued samples for every adapter, so that a back end only
// says how its lines are driven and its inputs read.
//
// The engine keeps each hold (link/bus.h) as the earliest bus-clock time the
// move that ends its phase may come: the SK rise for sk_low, cs_setup and
// di_setup, the SK fall for sk_high, the CS rise for cs_low, the DO sample
// for do_valid (counted from the SK rise) and status_valid. That move waits
// (wait_until_ns) and the hold is spent; every other move goes at once.
//
// A back end derives from BitBang<itself> and implements:
//   read_lines()              the link's lines as driven now (hw::line masks).
//                             The parallel port reads its data register, so
//                             that no copy of it is kept; a USB adapter
//                             answers from its stream.
//   write_lines(lines)        drives every line as `lines` gives it. The
//                             engine reads, waits, then writes: a raise or a
//                             lower is a read-modify-write of one line.
//   read_inputs(which)        the inputs of `which` (hw::status masks) now;
//                             other bits may read anything. One round trip on
//                             a USB adapter, one status read on the port.
//   clock_ns()                the bus clock: no earlier than the lines last
//                             changed, no later than the next move can take
//                             effect. The monotonic clock on hardware,
//                             simulated time in the simulator, the stream's
//                             own clock on a USB adapter (its bit-bang bytes,
//                             or the waits put into its stream).
//   wait_until_ns(t)          the next move takes effect no earlier than `t`
//                             on that clock: spin, let simulated time run, or
//                             put idle time into the stream.
//   defer_sample(slot, input) (optional) a sample of `input` at this point of
//                             the line sequence, its level given later by
//                             answer(slot, level). By default it is read at
//                             once through read_inputs().
//   flush()                   (optional) every deferred sample answered: a
//                             USB adapter sends its stream and reads the
//                             answers here. A back end with its own flush()
//                             is one whose samples cost an exchange: the
//                             link may queue `deferred_batch` samples before
//                             it resolves them (Bus::batch_samples), a whole
//                             read's words in groups. Without one, each
//                             sample is read at once and every word resolves
//                             on its own, as it always has.
//   now_us()                  (of Bus) bus time for the ready poll's bound.
// The primitives are bound at compile time: the ready poll's status reads
// cost what a direct register read costs.
//
// The class of part whose limits the holds keep is the bus's own, given when
// it is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "hw/hardware.h"
#include "link/bus.h"

namespace pager {

// What every bus on the engine shares: its class of part, the holds under way
// and the batch of queued samples; and, for a register view, the lines and
// inputs in the adapter's register bits.
class BitBangBus : public Bus {
  public:
    // The samples a back end that defers them is given before a resolve:
    // twelve words of a whole-memory read (eleven under the answer check's
    // dummy bits), so a read is 22 exchanges (24). A group stays short, some
    // 770 bytes of an FTDI chip's stream and 2 ms of its pins (ftdi/bus.h),
    // so that the progress moves and a stop waits one group at most. A batch
    // larger than a back end's exchange takes is its own to split.
    static constexpr std::size_t deferred_batch = 192;

    explicit BitBangBus(const hw::Timing& timing);
    bool sampled(std::size_t index) const final;
    // The lines as driven (hw::line masks) and both inputs now, in one round
    // trip (hw::status masks).
    virtual std::uint8_t lines() = 0;
    virtual std::uint8_t inputs() = 0;
    // A sample of `input` (hw::status mask) queued as queue_do() queues DO.
    virtual std::size_t queue(std::uint8_t input) = 0;
    const hw::Timing& timing() const { return timing_; }
    // Forgets the holds under way (a fresh program, a new bus clock).
    void reset();

  protected:
    // The level of a deferred sample; a slot of a batch gone is ignored.
    void answer(std::size_t slot, bool level) {
        if (slot < batch_.size()) batch_[slot] = level;
    }
    // The phase began no later than `now` (unused for do_valid, which counts
    // from the SK rise). Inline: a hold comes with every edge.
    void mark(BusPhase phase, std::uint64_t now) {
        const std::uint32_t min = min_ns_[std::size_t(phase)];
        switch (phase) {
        case BusPhase::sk_high:
            sk_rise_at_ = now;
            sk_rose_ = true;
            later(fall_ok_, now + min);
            break;
        case BusPhase::sk_low:
        case BusPhase::cs_setup:
        case BusPhase::di_setup:
            later(rise_ok_, now + min);
            break;
        case BusPhase::cs_low:
            later(cs_rise_ok_, now + min);
            break;
        case BusPhase::do_valid: // from the rise, held when SK went up
            if (sk_rose_) later(sample_ok_, sk_rise_at_ + min);
            break;
        case BusPhase::status_valid:
            later(sample_ok_, now + min);
            break;
        }
    }
    std::size_t new_slot();
    void batch_done() { resolved_ = true; }

    // Bus-clock times (ns) before which the move that ends a phase may not
    // come; 0: nothing held.
    std::uint64_t rise_ok_ = 0, fall_ok_ = 0, cs_rise_ok_ = 0, sample_ok_ = 0;

  private:
    static void later(std::uint64_t& t, std::uint64_t at) {
        if (at > t) t = at;
    }
    hw::Timing timing_;
    // min_ns() of each phase, worked out once: a hold comes with every edge.
    std::array<std::uint32_t, bus_phases> min_ns_{};
    // A byte a sample: read back word by word, a bit vector's iterators
    // would cost more than the samples.
    std::vector<std::uint8_t> batch_;
    bool resolved_ = true;         // the next sample queued starts a new batch
    std::uint64_t sk_rise_at_ = 0; // the last SK rise that had its hold
    bool sk_rose_ = false;         // and whether there was one
};

template <class Port> class BitBang : public BitBangBus {
  public:
    using BitBangBus::BitBangBus;

    void raise(std::uint8_t mask) final {
        const std::uint8_t v = port().read_lines();
        move(v, std::uint8_t(v | mask));
    }
    void lower(std::uint8_t mask) final {
        const std::uint8_t v = port().read_lines();
        move(v, std::uint8_t(v & ~mask));
    }
    // Every line low at once, without a look at the lines: only falls.
    void clear() final {
        spend(fall_ok_);
        port().write_lines(0);
    }
    bool sample_do() final {
        spend(sample_ok_);
        return port().read_inputs(hw::status::DO) & hw::status::DO;
    }
    bool sample_loop() final {
        return port().read_inputs(hw::status::LOOP_IN) & hw::status::LOOP_IN;
    }
    std::size_t queue_do() final { return queue(hw::status::DO); }
    std::size_t queue(std::uint8_t input) final {
        if (input & hw::status::DO) spend(sample_ok_);
        const std::size_t slot = new_slot();
        port().defer_sample(slot, input);
        return slot;
    }
    void resolve() final {
        port().flush();
        batch_done();
    }
    std::size_t batch_samples() const final {
        if constexpr (std::is_same_v<decltype(&Port::flush), void (BitBang::*)()>)
            return 1; // samples read at once: nothing gained by waiting
        else
            return deferred_batch;
    }
    void hold(BusPhase phase) final {
        mark(phase, phase == BusPhase::do_valid ? 0 : port().clock_ns());
    }
    std::uint8_t lines() final { return port().read_lines(); }
    std::uint8_t inputs() final {
        constexpr std::uint8_t both = hw::status::DO | hw::status::LOOP_IN;
        return std::uint8_t(port().read_inputs(both) & both);
    }

  protected:
    // The defaults of the optional primitives: a sample read at once.
    void defer_sample(std::size_t slot, std::uint8_t input) {
        answer(slot, port().read_inputs(input) & input);
    }
    void flush() {}

  private:
    Port& port() { return static_cast<Port&>(*this); }
    void spend(std::uint64_t& t) {
        if (t) wait_for(t);
    }
    // Out of line: the moves that wait for nothing stay as lean as a bare
    // register access (the ready poll's status reads are most of a write).
    [[gnu::noinline]] void wait_for(std::uint64_t& t) {
        port().wait_until_ns(t);
        t = 0;
    }
    void move(std::uint8_t from, std::uint8_t to) {
        const std::uint8_t up = to & ~from, down = from & ~to;
        if (up & hw::line::SK) spend(rise_ok_);
        if (down & hw::line::SK) spend(fall_ok_);
        if (up & hw::line::CS) spend(cs_rise_ok_);
        port().write_lines(to);
    }
};

} // namespace pager
