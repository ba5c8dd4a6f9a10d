#include "link/bus.h"

#include <algorithm>

#include "link/link.h"
#include "platform/ports.h"

namespace pager {

namespace {
const hw::Timing* timing = &hw::slow;

// Waits on the port's bus clock until `t` (0: nothing to wait for).
void wait_until(std::uint64_t& t) {
    if (!t) return;
    PortIO& p = ports();
    if (p.now_ns() < t) p.hold_until_ns(t);
    t = 0;
}
} // namespace

const hw::Timing& bus_timing() {
    return *timing;
}
void set_bus_timing(const hw::Timing& t) {
    timing = &t;
}

void ParallelPortBus::reset() {
    rise_ok_ = fall_ok_ = cs_rise_ok_ = sample_ok_ = sk_rise_at_ = 0;
}

// Each phase began no later than now: the move that began it has returned.
void ParallelPortBus::hold(BusPhase phase) {
    const std::uint32_t min = min_ns(*timing, phase);
    if (phase == BusPhase::do_valid) { // from the rise, held when SK went up
        if (sk_rise_at_) sample_ok_ = std::max(sample_ok_, sk_rise_at_ + min);
        return;
    }
    const std::uint64_t now = ports().now_ns();
    switch (phase) {
    case BusPhase::sk_high:
        sk_rise_at_ = now;
        fall_ok_ = std::max(fall_ok_, now + min);
        break;
    case BusPhase::sk_low:
    case BusPhase::cs_setup:
    case BusPhase::di_setup:
        rise_ok_ = std::max(rise_ok_, now + min);
        break;
    case BusPhase::cs_low:
        cs_rise_ok_ = std::max(cs_rise_ok_, now + min);
        break;
    case BusPhase::status_valid:
        sample_ok_ = std::max(sample_ok_, now + min);
        break;
    case BusPhase::do_valid:
        break;
    }
}

void ParallelPortBus::move(std::uint8_t from, std::uint8_t to) {
    const std::uint8_t up = to & ~from, down = from & ~to;
    if (up & hw::line::SK) wait_until(rise_ok_);
    if (down & hw::line::SK) wait_until(fall_ok_);
    if (up & hw::line::CS) wait_until(cs_rise_ok_);
    outportb(lptdata, to);
}

void ParallelPortBus::raise(std::uint8_t mask) {
    std::uint8_t v = inportb(lptdata);
    move(v, std::uint8_t(v | mask));
}

void ParallelPortBus::lower(std::uint8_t mask) {
    std::uint8_t v = inportb(lptdata);
    move(v, std::uint8_t(v & ~mask));
}

// Every line low at once, without a look at the register: only falls.
void ParallelPortBus::clear() {
    wait_until(fall_ok_);
    outportb(lptdata, 0);
}

bool ParallelPortBus::sample_do() {
    wait_until(sample_ok_);
    return inportb(lptstat) & hw::status::DO;
}

bool ParallelPortBus::sample_loop() {
    return inportb(lptstat) & hw::status::LOOP_IN;
}

std::size_t ParallelPortBus::queue_do() {
    if (resolved_) {
        samples_.clear();
        resolved_ = false;
    }
    samples_.push_back(sample_do());
    return samples_.size() - 1;
}

std::uint64_t ParallelPortBus::now_us() {
    return ports().now_us();
}

namespace {
ParallelPortBus parallel_port;
}
Bus* detail::active_bus = &parallel_port;

ParallelPortBus& parallel_port_bus() {
    return parallel_port;
}

void set_bus(Bus* b) {
    detail::active_bus = b ? b : &parallel_port;
}

} // namespace pager
