// The form's two transfers on a CH341A programmer (bench/usb_transfers.h),
// with the chip's modelled time beside the bus time of the stream's clock.
//
// The cases need a programmer: run this under the emulated CH341A, with the
// exchange latency to model, e.g.
//   build/tests/ch341a_emu --latency-us=1000 -- build/bench/bench_ch341a
// Without one they are skipped. bench/usb_figures.sh runs it beside the FTDI
// bench at 0, 125 us and 1 ms.
#include <memory>
#include <string>

#include "ch341a/bus.h"
#include "usb_transfers.h"

namespace {

using namespace pager;

ch341a::Ch341aBus* usb() {
    static std::string error, notice;
    static std::unique_ptr<ch341a::Ch341aBus> bus =
        ch341a::Ch341aBus::open({}, ch341a::PinMap{}, hw::slow, error, notice);
    return bus.get();
}

[[maybe_unused]] const bool registered = bench::register_usb_cases<ch341a::Ch341aBus>(
    "Ch341a", usb, "no CH341A programmer (run under tests/ch341a_emu)");

} // namespace
