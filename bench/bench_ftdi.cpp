// The form's two transfers on an FTDI adapter against the parallel port:
// F1's (all 256 words written with their ready polls, then read back) and
// F4's (all 256 read), in wall-clock time, with the USB exchanges they take
// and the bus time of each adapter's own clock.
//
// The FTDI cases need a chip: run this under the emulated FT232R, with the
// exchange latency to model, e.g.
//   build/tests/ftdi_emu --latency-us=1000 -- build/bench/bench_ftdi
// Without one they are skipped. The parallel-port cases run the simulated
// adapter (1 us a port access, as an ISA port takes) with a slow part.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ftdi/bus.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "link/registers.h"
#include "platform/ports.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"

namespace {

using namespace pager;

void fill_image() {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
}

ftdi::FtdiBus* usb() {
    static std::string error;
    static std::unique_ptr<ftdi::FtdiBus> bus =
        ftdi::FtdiBus::open({}, ftdi::PinMap{}, hw::slow, error);
    return bus.get();
}

struct UsbRun {
    std::uint64_t exchanges = 0, polls = 0, bus_us = 0;
};

template <class F> UsbRun on_usb(ftdi::FtdiBus& b, F transfer) {
    RegisterView regs(b);
    set_ports(&regs);
    set_bus(&b);
    lptdata = regs.base();
    lptstat = std::uint16_t(lptdata + 1);
    const std::uint64_t e0 = b.exchanges(), p0 = b.poll_exchanges(), t0 = b.now_us();
    transfer();
    UsbRun r{b.exchanges() - e0, b.poll_exchanges() - p0, b.now_us() - t0};
    set_bus(nullptr);
    set_ports(nullptr);
    return r;
}

void report(benchmark::State& state, const UsbRun& r, double words) {
    state.counters["exchanges"] = double(r.exchanges);
    state.counters["exchanges_per_word"] = double(r.exchanges) / words;
    state.counters["poll_exchanges_per_word"] = double(r.polls) / words;
    state.counters["bus_ms"] = double(r.bus_us) / 1000;
}

void BM_FtdiF1WriteAndReadBack(benchmark::State& state) {
    ftdi::FtdiBus* b = usb();
    if (!b) return state.SkipWithError("no FTDI adapter (run under tests/ftdi_emu)");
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
BENCHMARK(BM_FtdiF1WriteAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FtdiF1WriteOnly(benchmark::State& state) {
    ftdi::FtdiBus* b = usb();
    if (!b) return state.SkipWithError("no FTDI adapter (run under tests/ftdi_emu)");
    UsbRun r;
    for (auto _ : state) {
        fill_image();
        r = on_usb(*b, [] { eepwr(); });
    }
    report(state, r, hw::words);
}
BENCHMARK(BM_FtdiF1WriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// F1's second half alone: all 256 words read back into the check.
void BM_FtdiF1ReadBack(benchmark::State& state) {
    ftdi::FtdiBus* b = usb();
    if (!b) return state.SkipWithError("no FTDI adapter (run under tests/ftdi_emu)");
    UsbRun r;
    for (auto _ : state)
        r = on_usb(*b, [] { checkwrite(); });
    report(state, r, hw::words);
}
BENCHMARK(BM_FtdiF1ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FtdiF4Read(benchmark::State& state) {
    ftdi::FtdiBus* b = usb();
    if (!b) return state.SkipWithError("no FTDI adapter (run under tests/ftdi_emu)");
    UsbRun r;
    for (auto _ : state)
        r = on_usb(*b, [] { eeprd(); });
    report(state, r, hw::words);
}
BENCHMARK(BM_FtdiF4Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The simulated parallel port: `bus_ms` is the time the same accesses take
// on a real port.
template <class F> void on_parallel(benchmark::State& state, F transfer) {
    std::uint64_t bus_us = 0;
    for (auto _ : state) {
        Eeprom93C66 mem(nullptr, {}, Eeprom93C66::default_write_cycle_us, &hw::slow);
        SimAdapter sim({}, &mem);
        set_ports(&sim);
        set_bus(nullptr);
        parallel_port_bus().reset(); // its holds run on this adapter's clock
        lptdata = 0x378;
        lptstat = 0x379;
        fill_image();
        const std::uint64_t t0 = sim.now_us();
        transfer();
        bus_us = sim.now_us() - t0;
        set_ports(nullptr);
    }
    state.counters["bus_ms"] = double(bus_us) / 1000;
}

void BM_ParallelF1WriteAndReadBack(benchmark::State& state) {
    on_parallel(state, [] {
        eepwr();
        checkwrite();
    });
}
BENCHMARK(BM_ParallelF1WriteAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelF4Read(benchmark::State& state) {
    on_parallel(state, [] { eeprd(); });
}
BENCHMARK(BM_ParallelF4Read)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
