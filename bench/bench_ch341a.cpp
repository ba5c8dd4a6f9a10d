// The form's two transfers on a CH341A programmer: F1's (all 256 words
// written with their ready polls, then read back) and F4's (all 256 read), in
// wall-clock time, with the USB exchanges they take, the chip's modelled time
// and the bus time of the stream's own clock.
//
// The cases need a programmer: run this under the emulated CH341A, with the
// exchange latency to model, e.g.
//   build/tests/ch341a_emu --latency-us=1000 -- build/bench/bench_ch341a
// Without one they are skipped. bench/usb_figures.sh runs it beside the FTDI
// bench at 0, 125 us and 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ch341a/bus.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/registers.h"
#include "platform/ports.h"

namespace {

using namespace pager;

void fill_image() {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
}

ch341a::Ch341aBus* usb() {
    static std::string error, notice;
    static std::unique_ptr<ch341a::Ch341aBus> bus =
        ch341a::Ch341aBus::open({}, ch341a::PinMap{}, hw::slow, error, notice);
    return bus.get();
}

struct UsbRun {
    std::uint64_t exchanges = 0, polls = 0, bus_us = 0, chip_us = 0;
};

template <class F> UsbRun on_usb(ch341a::Ch341aBus& b, F transfer) {
    RegisterView regs(b);
    set_ports(&regs);
    set_bus(&b);
    lptdata = regs.base();
    lptstat = std::uint16_t(lptdata + 1);
    const std::uint64_t e0 = b.exchanges(), p0 = b.poll_exchanges(), t0 = b.now_us();
    const std::uint64_t c0 = b.chip_ns();
    transfer();
    b.resolve();
    UsbRun r{b.exchanges() - e0, b.poll_exchanges() - p0, b.now_us() - t0,
             (b.chip_ns() - c0) / 1000};
    set_bus(nullptr);
    set_ports(nullptr);
    return r;
}

void report(benchmark::State& state, const UsbRun& r, double words) {
    state.counters["exchanges"] = double(r.exchanges);
    state.counters["exchanges_per_word"] = double(r.exchanges) / words;
    state.counters["poll_exchanges_per_word"] = double(r.polls) / words;
    state.counters["bus_ms"] = double(r.bus_us) / 1000;
    state.counters["chip_ms"] = double(r.chip_us) / 1000;
}

void BM_Ch341aF1WriteAndReadBack(benchmark::State& state) {
    ch341a::Ch341aBus* b = usb();
    if (!b) return state.SkipWithError("no CH341A programmer (run under tests/ch341a_emu)");
    UsbRun r;
    for (auto _ : state) {
        fill_image();
        r = on_usb(*b, [] {
            eepwr();
            checkwrite();
        });
    }
    report(state, r, hw::words);
}
BENCHMARK(BM_Ch341aF1WriteAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Ch341aF1WriteOnly(benchmark::State& state) {
    ch341a::Ch341aBus* b = usb();
    if (!b) return state.SkipWithError("no CH341A programmer (run under tests/ch341a_emu)");
    UsbRun r;
    for (auto _ : state) {
        fill_image();
        r = on_usb(*b, [] { eepwr(); });
    }
    report(state, r, hw::words);
}
BENCHMARK(BM_Ch341aF1WriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Ch341aF4Read(benchmark::State& state) {
    ch341a::Ch341aBus* b = usb();
    if (!b) return state.SkipWithError("no CH341A programmer (run under tests/ch341a_emu)");
    UsbRun r;
    for (auto _ : state)
        r = on_usb(*b, [] { eeprd(); });
    report(state, r, hw::words);
}
BENCHMARK(BM_Ch341aF4Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
