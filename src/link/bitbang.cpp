/*
 * Works out the minimum hold times once per bus and keeps the batch of queued samples.
 */
#include "link/bitbang.h"

namespace pager {

BitBangBus::BitBangBus(const hw::Timing& timing) : timing_(timing) {
    for (int p = 0; p < bus_phases; ++p)
        min_ns_[std::size_t(p)] = min_ns(timing_, BusPhase(p));
}

void BitBangBus::reset() {
    rise_ok_ = fall_ok_ = cs_rise_ok_ = sample_ok_ = sk_rise_at_ = 0;
    sk_rose_ = false;
}

bool BitBangBus::sampled(std::size_t index) const {
    return batch_[index] != 0;
}

// Clearing waits for the next queued sample, so that sampled() can still read a resolved batch.
std::size_t BitBangBus::new_slot() {
    if (resolved_) {
        batch_.clear();
        resolved_ = false;
    }
    batch_.push_back(0);
    return batch_.size() - 1;
}

} // namespace pager
