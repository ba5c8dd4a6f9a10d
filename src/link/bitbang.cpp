#include "link/bitbang.h"

#include <algorithm>

namespace pager {

void BitBangBus::reset() {
    rise_ok_ = fall_ok_ = cs_rise_ok_ = sample_ok_ = sk_rise_at_ = 0;
    sk_rose_ = false;
}

// Each phase began no later than now: the move that began it has returned.
void BitBangBus::mark(BusPhase phase, std::uint64_t now) {
    const std::uint32_t min = min_ns(timing_, phase);
    switch (phase) {
    case BusPhase::sk_high:
        sk_rise_at_ = now;
        sk_rose_ = true;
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
    case BusPhase::do_valid: // from the rise, held when SK went up
        if (sk_rose_) sample_ok_ = std::max(sample_ok_, sk_rise_at_ + min);
        break;
    case BusPhase::status_valid:
        sample_ok_ = std::max(sample_ok_, now + min);
        break;
    }
}

std::size_t BitBangBus::new_slot() {
    if (resolved_) {
        batch_.clear();
        resolved_ = false;
    }
    batch_.push_back(false);
    return batch_.size() - 1;
}

} // namespace pager
