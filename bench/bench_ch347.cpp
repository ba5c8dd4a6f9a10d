// The form's two transfers on a CH347's SPI engine (bench/usb_transfers.h):
// exchanges, and the bus time of the SPI clock.
//
// The cases need a chip: run this under the emulated CH347, with the
// exchange latency to model, e.g.
//   build/tests/ch347_emu --latency-us=1000 -- build/bench/bench_ch347
// Without one they are skipped. bench/usb_figures.sh runs it beside the FTDI
// and CH341A benches at 0, 125 us and 1 ms.
#include <memory>
#include <string>

#include "ch347/bus.h"
#include "usb_transfers.h"

namespace {

using namespace pager;

ch347::Ch347Bus* usb() {
    static std::string error, notice;
    static std::unique_ptr<ch347::Ch347Bus> bus =
        ch347::Ch347Bus::open({}, hw::slow, error, notice);
    return bus.get();
}

[[maybe_unused]] const bool registered = bench::register_usb_cases<ch347::Ch347Bus>(
    "Ch347", usb, "no CH347 (run under tests/ch347_emu)");

} // namespace
