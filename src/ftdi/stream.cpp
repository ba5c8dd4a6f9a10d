/*
 * Turns line changes into bytes, one per clock period, and keeps time by counting them: every byte
 * goes through push(). take() hands the bytes over and moves the sample positions to answered_, so
 * answer() needs the reply before the next take(). Pins and time carry on across take().
 */
#include "ftdi/stream.h"

namespace pager::ftdi {

// A zero period becomes 1 ns, or idle_until_ns() would never reach its time.
Stream::Stream(const PinMap& pins, std::uint32_t byte_ns, const hw::Timing& timing)
    : map_(pins), masks_(pins.pins), byte_ns_(byte_ns ? byte_ns : 1), timing_(timing) {}

void Stream::push() {
    tx_.push_back(out_);
    ++periods_;
    ++quiet_;
}

void Stream::update() {
    const std::uint8_t o = wiring::pins_for(masks_, lines_);
    if (o == out_) return; // a line the pins already show: no byte, no time
    out_ = o;
    quiet_ = 0;
    push();
}

void Stream::drive(std::uint8_t mask, bool high) {
    lines_ = high ? std::uint8_t(lines_ | mask) : std::uint8_t(lines_ & ~mask);
    update();
}

void Stream::clear() {
    set(0);
}

void Stream::set(std::uint8_t lines) {
    lines_ = lines;
    update();
}

void Stream::hold(BusPhase phase) {
    // The byte of the change itself lasts one period; pad with repeats.
    idle_until_ns(changed_at_ns() + min_ns(timing_, phase));
}

// With 2500 ns periods, a 6000 ns hold after a change at 0 gives three bytes, ending at 7500.
void Stream::idle_until_ns(std::uint64_t t) {
    while (periods_ * byte_ns_ < t)
        push();
}

std::size_t Stream::sample() {
    positions_.push_back(tx_.size());
    return positions_.size() - 1;
}

std::vector<std::uint8_t> Stream::take() {
    // Positions never decrease, so only the last sample can lack a byte.
    if (!positions_.empty() && positions_.back() == tx_.size()) push(); // the answer's carrier
    answered_ = std::move(positions_);
    positions_.clear();
    std::vector<std::uint8_t> out = std::move(tx_);
    tx_.clear();
    return out;
}

std::vector<std::uint8_t> Stream::answer(const std::vector<std::uint8_t>& rx) const {
    std::vector<std::uint8_t> v;
    v.reserve(answered_.size());
    for (std::size_t at : answered_)
        v.push_back(at < rx.size() ? wiring::inputs_of(masks_, rx[at]) : std::uint8_t(0));
    return v;
}

} // namespace pager::ftdi
