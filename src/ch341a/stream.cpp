/*
 * Packs line changes, waits and samples into UIO packets and keeps two clocks, one of the waits
 * alone and one that adds each sub-command's modelled time. Every sub-command goes through push,
 * which opens and closes packets; take hands over the batch while pins and clocks run on, and
 * answer checks the replies against that batch's counts.
 */
#include "ch341a/stream.h"

#include "ch341a/pins.h"

namespace pager::ch341a {

void Stream::push(std::uint8_t command, bool is_sample) {
    // A full packet is closed only when another sub-command comes, so no empty packet follows the
    // 30th.
    if (open_ && in_packet_ == commands_per_packet) close();
    if (!open_) {
        batch_.out.push_back(uio::stream);
        open_ = true;
        in_packet_ = its_samples_ = 0;
    }
    batch_.out.push_back(command);
    ++in_packet_;
    ++commands_;
    if (is_sample) {
        ++its_samples_;
        ++batch_.samples;
    }
    chip_ns_ += command_ns;
}

void Stream::close() {
    if (!open_) return;
    batch_.out.push_back(uio::end);
    // A packet cut short goes out whole, so that the next starts at its own
    // 32 bytes; the chip ignores what follows the end.
    while (batch_.out.size() % packet_size)
        batch_.out.push_back(0);
    if (its_samples_) batch_.answers.push_back(its_samples_);
    open_ = false;
}

void Stream::direct(std::uint8_t outputs) {
    push(std::uint8_t(uio::dir | (outputs & drive_pins)));
}

void Stream::set(std::uint8_t pins) {
    pins = std::uint8_t(pins & drive_pins);
    // pins_ starts at 0, so without pins_known_ a first set(0) would never reach the chip.
    if (pins_known_ && pins == pins_) return; // the pins already show it: no sub-command
    pins_ = pins;
    pins_known_ = true;
    push(std::uint8_t(uio::out | pins));
    batch_.steps.push_back({chip_ns_, pins_});
}

void Stream::wait_ns(std::uint64_t ns) {
    // Rounds up, so a hold is never short: 129,500 ns becomes 130 us, sent as 63, 63 and 4.
    std::uint64_t us = (ns + 999) / 1000;
    while (us) {
        const std::uint64_t n = us < wait_max_us ? us : wait_max_us;
        push(std::uint8_t(uio::us | n));
        chip_ns_ += n * 1000;
        now_ns_ += n * 1000;
        us -= n;
    }
}

void Stream::wait_until_ns(std::uint64_t at_ns) {
    if (at_ns > now_ns_) wait_ns(at_ns - now_ns_);
}

std::size_t Stream::sample() {
    const std::size_t slot = batch_.samples;
    push(uio::in, true);
    batch_.steps.push_back({chip_ns_, pins_, true});
    return slot;
}

Batch Stream::take() {
    // Close the last packet; only its end byte, no padding.
    if (open_) {
        batch_.out.push_back(uio::end);
        if (its_samples_) batch_.answers.push_back(its_samples_);
        open_ = false;
    }
    Batch b = std::move(batch_);
    b.chip_ns = chip_ns_ - start_chip_ns_;
    batch_ = Batch{};
    start_chip_ns_ = chip_ns_;
    commands_ = 0;
    return b;
}

std::optional<std::vector<std::uint8_t>>
Stream::answer(const Batch& batch, const std::vector<std::vector<std::uint8_t>>& in) {
    if (in.size() != batch.answers.size()) return std::nullopt;
    std::vector<std::uint8_t> v;
    v.reserve(batch.samples);
    for (std::size_t k = 0; k < in.size(); ++k) {
        // Checked packet by packet: answers of 2 and 4 bytes for 3 and 3 samples have the right
        // total but the wrong slots.
        if (in[k].size() != batch.answers[k]) return std::nullopt;
        v.insert(v.end(), in[k].begin(), in[k].end());
    }
    return v;
}

} // namespace pager::ch341a
