// F1 and F4 on the simulated adapter and memory, the two-second waits on the
// scripted console's virtual clock. Reports the CPU time per operation and,
// for F1, the simulated bus time beside its floor: 256 write cycles of 3 ms
// plus the bus time of the access pattern itself, measured as a whole F1 on a
// memory that is ready at the first status read. The few accesses between
// the fall of CS and the status read that finds the part ready run while the
// cycle does, so a poll that catches each cycle's end at once comes out a
// little under that floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/scripted_console.h"

namespace {

using namespace pager;

// A program after start-up: adapter found at 0x378, lines idle.
struct Bench {
    explicit Bench(std::uint64_t write_cycle_us = Eeprom93C66::default_write_cycle_us)
        : mem(nullptr, {}, write_cycle_us), sim(SimAdapterOptions{}, &mem) {
        reset_all();
        set_console(&keys);
        set_ports(&sim);
        lptdata = 0x378;
        lptstat = 0x379;
        clear_port();
    }
    ~Bench() {
        set_console(nullptr);
        set_ports(nullptr);
    }
    // One F1 (or F4) with the key that dismisses its message.
    std::uint64_t write_us() {
        keys.keys({13});
        std::uint64_t t0 = sim.now_us();
        write_English();
        return sim.now_us() - t0;
    }
    std::uint64_t read_us() {
        keys.keys({13});
        std::uint64_t t0 = sim.now_us();
        read_English();
        return sim.now_us() - t0;
    }
    ScriptedConsole keys;
    Eeprom93C66 mem;
    SimAdapter sim;
};

void BM_Write(benchmark::State& state) {
    // The access pattern alone: a memory whose cycle is over by the first
    // status read, so each ready poll costs one read.
    std::uint64_t pattern_us = 0;
    {
        Bench quick(0);
        pattern_us = quick.write_us();
    }
    Bench b;
    std::uint64_t bus_us = 0;
    for (auto _ : state) {
        bus_us = b.write_us();
        if (b.keys.bells != 0) state.SkipWithError("write failed");
    }
    const double floor_us =
        double(hw::words) * double(Eeprom93C66::default_write_cycle_us) + double(pattern_us);
    state.counters["bus_ms"] = double(bus_us) / 1000.0;
    state.counters["floor_ms"] = floor_us / 1000.0;
    state.counters["bus_over_floor"] = double(bus_us) / floor_us;
    state.counters["pattern_ms"] = double(pattern_us) / 1000.0;
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
    Bench b;
    b.write_us(); // a valid image in the memory
    std::uint64_t bus_us = 0;
    for (auto _ : state) {
        bus_us = b.read_us();
        if (b.keys.bells != 0) state.SkipWithError("read failed");
    }
    state.counters["bus_ms"] = double(bus_us) / 1000.0;
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

} // namespace
