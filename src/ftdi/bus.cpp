/*
 * Carries queued line changes and samples to the FTDI chip as bit-bang bytes and brings the pin
 * readings back. The stream engine calls transfer, which takes the pending bytes, has send
 * exchange them in pieces, lets record trace them and turns the readings into sample answers. The
 * first failed exchange sets fault_, which is never cleared here; after that nothing more is sent
 * and the inputs read low.
 */
#include "ftdi/bus.h"

#include <algorithm>

namespace pager::ftdi {

FtdiBus::FtdiBus(std::unique_ptr<Usb> usb, const PinMap& pins, const hw::Timing& timing)
    : StreamBus(timing), usb_(std::move(usb)), stream_(pins, byte_ns, timing) {}

std::unique_ptr<FtdiBus> FtdiBus::open(const Selector& sel, const PinMap& pins,
                                       const hw::Timing& timing, std::string& error) {
    std::unique_ptr<Usb> usb = Usb::open(sel, pins.outputs(), error);
    if (!usb) return nullptr;
    std::unique_ptr<FtdiBus> bus(new FtdiBus(std::move(usb), pins, timing));
    // Dropping bus here runs the destructor, which still brings the lines low unless the exchange
    // itself failed.
    if (!bus->check_loopback(error)) return nullptr;
    bus->exchanges_ = 0; // count the link's exchanges alone
    return bus;
}

// A sample reads the pins a whole period after the change before it, which
// the loopback's wire follows at once.
bool FtdiBus::check_loopback(std::string& error) {
    clear();
    raise(hw::line::LOOP);
    const std::size_t high = queue(hw::status::LOOP_IN);
    lower(hw::line::LOOP);
    const std::size_t low = queue(hw::status::LOOP_IN);
    resolve();
    // Checked before the samples: after a failed exchange they read low, which would pass for a
    // wiring error.
    if (!fault_.empty()) {
        error = "cannot set up bit-bang on " + usb_->who() + ": " + fault_ + "; plug it in again";
        return false;
    }
    if (sampled(high) && !sampled(low)) return true;
    const PinMap& m = stream_.map();
    error = "the " + description() + " answers, but its loopback (" +
            wiring::pins_name(m.bit(Line::loop_out)) + " to " +
            wiring::pins_name(m.bit(Line::loop_in)) +
            ") does not: wire the pager adapter to it as the README's table shows, or give "
            "its pins with --pins";
    return false;
}

// The lines low before the transport turns bit-bang off and lets go.
FtdiBus::~FtdiBus() {
    // With a fault set the chip no longer answers, so a last exchange is not tried.
    if (!fault_.empty()) return;
    stream_.clear();
    forget_poll();
    drop_samples();
    std::vector<std::uint8_t> tx = stream_.take(), rx;
    if (!tx.empty()) send(tx, rx);
}

bool FtdiBus::transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder) {
    // The stream is emptied even after a fault, so unsent bytes do not pile up.
    std::vector<std::uint8_t> tx = stream_.take(), rx;
    const bool ok = fault_.empty() && send(tx, rx);
    if (ok) record(recorder, tx, rx);
    inputs = stream_.answer(ok ? rx : std::vector<std::uint8_t>{}); // all low once gone
    return ok;
}

bool FtdiBus::send(std::vector<std::uint8_t>& tx, std::vector<std::uint8_t>& rx) {
    rx.assign(tx.size(), 0);
    // A run of two and a half times exchange_max goes out as three exchanges, the last half full.
    // A failed one is counted too.
    for (std::size_t done = 0; done < tx.size();) {
        const std::size_t n = std::min(tx.size() - done, exchange_max);
        ++exchanges_;
        if (!usb_->exchange(tx.data() + done, rx.data() + done, n)) {
            fault_ = "the " + description() +
                     " stopped answering (unplugged?); plug it in again and repeat the operation";
            return false;
        }
        done += n;
    }
    return true;
}

void FtdiBus::record(const StreamRecorder& recorder, const std::vector<std::uint8_t>& tx,
                     const std::vector<std::uint8_t>& rx) {
    if (!recorder) {
        // The count advances without a recorder as well, so one attached later gets times that
        // still match the stream.
        recorded_ += tx.size();
        return;
    }
    const wiring::PinMasks& m = stream_.masks();
    const std::vector<std::size_t>& sampled = stream_.sampled_bytes();
    std::size_t next = 0;
    for (std::size_t k = 0; k < tx.size(); ++k, ++recorded_) {
        bool here = false;
        // Both sequences are walked once, so sampled must be ascending. Several samples of one
        // byte give a single mark: with 2, 2, 5, byte 2 uses up both entries and byte 5 the last.
        for (; next < sampled.size() && sampled[next] <= k; ++next)
            here = here || sampled[next] == k;
        recorder(recorded_ * byte_ns, wiring::lines_of(m, tx[k]),
                 k < rx.size() ? wiring::inputs_of(m, rx[k]) : std::uint8_t(0), here);
    }
}

} // namespace pager::ftdi
