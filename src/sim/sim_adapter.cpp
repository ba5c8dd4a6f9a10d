#include "sim/sim_adapter.h"

#include "hw/hardware.h"

namespace pager {

std::uint8_t SimAdapter::in(std::uint16_t address) {
    ++accesses_;
    clock_ns_ += opt_.access_ns;
    // The status register first: the ready poll reads it thousands of times.
    if (address == std::uint16_t(opt_.base + 1)) {
        if (unplugged()) return other_status;
        std::uint8_t s = other_status;
        if (data_ & hw::line::LOOP) s |= hw::status::LOOP_IN;
        if (clock_ns_ >= do_until_) refresh_do();
        return do_ ? std::uint8_t(s | hw::status::DO) : s;
    }
    if (address == opt_.base) return data_;
    if (address == opt_.base + 2) return control_;
    return 0xFF;
}

// DO from the memory, and how long that answer holds: a ready poll reads the
// status thousands of times while only the clock moves.
void SimAdapter::refresh_do() {
    if (!memory_) {
        do_ = true; // no memory: the pull-up
        do_until_ = ~std::uint64_t(0);
        return;
    }
    do_ = memory_->sample_do(clock_ns_);
    do_until_ = memory_->do_steady_until(clock_ns_);
}

void SimAdapter::out(std::uint16_t address, std::uint8_t value) {
    ++accesses_;
    clock_ns_ += opt_.access_ns;
    if (address == opt_.base) {
        data_ = value;
        do_until_ = 0;
        if (memory_ && !unplugged())
            memory_->drive(!opt_.cs_unwired && (value & hw::line::CS), value & hw::line::SK,
                           value & hw::line::DI, clock_ns_);
    } else if (address == opt_.base + 2) {
        control_ = value;
    }
}

} // namespace pager
