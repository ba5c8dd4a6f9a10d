#include "sim/sim_adapter.h"

namespace pager {

std::uint8_t SimAdapter::in(std::uint16_t address) {
    ++clock_us_;
    if (address == opt_.base) return data_;
    if (address == opt_.base + 1) {
        std::uint8_t s = other_status;
        if (!unplugged() && (data_ & 0x02)) s |= 0x10;
        if (line_do()) s |= 0x20;
        return s;
    }
    if (address == opt_.base + 2) return control_;
    return 0xFF;
}

bool SimAdapter::line_do() {
    if (unplugged()) return false; // nothing plugged in: the pin reads 0
    if (!memory_) return true;         // no memory: the pull-up
    // A ready poll reads the status thousands of times while only the clock
    // moves: ask the memory again only when its answer may have changed.
    if (clock_us_ >= do_until_) {
        do_ = memory_->dout(clock_us_);
        do_until_ = memory_->dout_steady_until(clock_us_);
    }
    return do_;
}

void SimAdapter::out(std::uint16_t address, std::uint8_t value) {
    ++clock_us_;
    if (address == opt_.base) {
        data_ = value;
        do_until_ = 0;
        if (memory_ && !unplugged())
            memory_->lines(value & 0x04, value & 0x08, value & 0x01, clock_us_);
    } else if (address == opt_.base + 2) {
        control_ = value;
    }
}

} // namespace pager
