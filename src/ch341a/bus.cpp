#include "ch341a/bus.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/link.h"

namespace pager::ch341a {

Ch341aBus::Ch341aBus(std::unique_ptr<Usb> usb, const PinMap& pins, const hw::Timing& timing)
    : StreamBus(timing), usb_(std::move(usb)), map_(pins) {}

std::unique_ptr<Ch341aBus> Ch341aBus::open(const Selector& sel, const PinMap& pins,
                                           const hw::Timing& timing, std::string& error,
                                           std::string& notice) {
    std::unique_ptr<Usb> usb = Usb::open(sel, error);
    if (!usb) return nullptr;
    std::unique_ptr<Ch341aBus> bus(new Ch341aBus(std::move(usb), pins, timing));
    bus->stream_.direct(pins.outputs());
    bus->clear();
    if (pins.has_loopback() ? !bus->check_loopback(error) : !bus->check_memory(error))
        return nullptr;
    // The stock board has no loopback wire: said only of a wiring the
    // user gave without one.
    if (!pins.has_loopback() && !(pins == PinMap{}))
        notice = "the " + bus->description() +
                 " has no loopback wire (loop=none): the pager's memory answered a READ in "
                 "its place";
    return bus;
}

// The wire follows the output at once; a microsecond before each sample is
// ample.
bool Ch341aBus::check_loopback(std::string& error) {
    raise(hw::line::LOOP);
    wait_until_ns(clock_ns() + 1000);
    const std::size_t high = queue(hw::status::LOOP_IN);
    lower(hw::line::LOOP);
    wait_until_ns(clock_ns() + 1000);
    const std::size_t low = queue(hw::status::LOOP_IN);
    resolve();
    if (!fault().empty()) {
        error = fault();
        return false;
    }
    if (sampled(high) && !sampled(low)) return true;
    error = "the " + description() + " answers, but its loopback (" +
            wiring::pins_name(map_.bit(Line::loop_out)) + " to " +
            wiring::pins_name(map_.bit(Line::loop_in)) +
            ") does not: wire the 93xx adapter board to the pager as the README's table shows, "
            "give its pins with --pins, or loop=none for a board without the loopback wire";
    return false;
}

// No loopback: a memory must answer a READ (its dummy 0, DO released high
// before it), powered and given its time to come up first.
bool Ch341aBus::check_memory(std::string& error) {
    if (map_.has_power()) {
        for (std::uint8_t m : hw::line::upper)
            raise(m);
        exchange();
        std::this_thread::sleep_for(std::chrono::milliseconds(power_up_ms));
    }
    Bus& before = bus();
    set_bus(this);
    const WordProbe probe = probe_word(0);
    set_bus(&before);
    clear();
    exchange();
    if (!fault().empty()) {
        error = fault();
        return false;
    }
    if (probe.answered()) return true;
    error = "no memory answers on the " + description() +
            " (loop=none: without the loopback wire the pager's memory must answer a READ): "
            "plug the pager in and wire it as the README's table shows, or give its pins with "
            "--pins";
    return false;
}

Ch341aBus::~Ch341aBus() {
    if (!usb_ || !fault().empty()) return;
    forget_poll();
    set_driven(0);
    stream_.set(0);
    drop_samples();
    Batch b = stream_.take();
    std::vector<std::uint8_t> samples;
    if (!b.out.empty()) usb_->exchange(b, samples);
}

void Ch341aBus::put_lines(std::uint8_t from, std::uint8_t to) {
    // CS low for its minimum before every rise, also after a fall the link
    // held nothing for (the start-up's lines set idle after the detection's
    // pattern): a sub-command may take no time beyond its waits.
    const std::uint8_t cs = hw::line::CS;
    if ((from & cs) && !(to & cs)) cs_fell_at_ = stream_.now_ns() + 1;
    if (!(from & cs) && (to & cs) && cs_fell_at_)
        stream_.wait_until_ns(cs_fell_at_ - 1 + min_ns(timing(), BusPhase::cs_low));
    stream_.set(map_.pins_for(to));
}

std::uint8_t Ch341aBus::inputs_of(std::uint8_t sample) const {
    std::uint8_t s = map_.inputs_of(sample);
    if (!map_.has_loopback()) {
        s = std::uint8_t(s & ~hw::status::LOOP_IN);
        if (fault().empty() && (driven() & hw::line::LOOP)) s |= hw::status::LOOP_IN;
    }
    return s;
}

std::optional<bool> Ch341aBus::unsampled(std::uint8_t input) const {
    if (input != hw::status::LOOP_IN || map_.has_loopback()) return std::nullopt;
    return (inputs_of(0) & input) != 0;
}

bool Ch341aBus::transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder) {
    const Batch batch = stream_.take();
    std::vector<std::uint8_t> samples;
    const bool ok = usb_->exchange(batch, samples); // all 0 once the programmer is gone
    if (ok) record(recorder, batch, samples);
    inputs.clear();
    for (std::uint8_t v : samples)
        inputs.push_back(inputs_of(v));
    return ok;
}

void Ch341aBus::record(const StreamRecorder& recorder, const Batch& batch,
                       const std::vector<std::uint8_t>& samples) {
    if (!recorder) { // what the trace starts from, once one is attached
        if (!samples.empty()) shown_inputs_ = map_.inputs_of(samples.back());
        if (!batch.steps.empty()) shown_pins_ = batch.steps.back().pins;
        return;
    }
    auto lines_of = [this](std::uint8_t pins) { return wiring::lines_of(map_.pins, pins); };
    const std::vector<Batch::Step>& steps = batch.steps;
    // DO changes as the memory drives it, at the SK rise before the sample
    // (a logic analyser's Microwire decoder takes it at the fall); the
    // steps up to there show the inputs as they were.
    std::size_t emitted = 0, sample = 0, rise = steps.size();
    std::uint8_t pins = shown_pins_;
    auto emit_to = [&](std::size_t end) {
        for (; emitted < end; ++emitted)
            recorder(steps[emitted].at_ns, lines_of(steps[emitted].pins), shown_inputs_,
                     steps[emitted].sample);
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Batch::Step& s = steps[k];
        if (!s.sample) {
            if ((s.pins & ~pins) & map_.bit(Line::sk)) rise = k;
            pins = s.pins;
            continue;
        }
        emit_to(rise < k ? rise : k);
        if (sample < samples.size()) shown_inputs_ = map_.inputs_of(samples[sample]);
        ++sample;
        emit_to(k + 1);
        rise = steps.size();
    }
    emit_to(steps.size());
    shown_pins_ = pins;
}

} // namespace pager::ch341a
