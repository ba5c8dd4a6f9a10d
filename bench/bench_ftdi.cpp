// The form's two transfers on an FTDI adapter (bench/usb_transfers.h)
// against the parallel port's.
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
#include "link/parallel_port.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "usb_transfers.h"

namespace {

using namespace pager;

ftdi::FtdiBus* usb() {
    static std::string error;
    static std::unique_ptr<ftdi::FtdiBus> bus =
        ftdi::FtdiBus::open({}, ftdi::PinMap{}, hw::slow, error);
    return bus.get();
}

[[maybe_unused]] const bool registered = bench::register_usb_cases<ftdi::FtdiBus>(
    "Ftdi", usb, "no FTDI adapter (run under tests/ftdi_emu)");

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
        bench::fill_image();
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
