// What the bus phases' holds cost.
//
// BM_BusTime: the simulated bus time of F1's transfers (the whole-memory
// write and its read-back) and of F4's read, with the holds of each class of
// part on that part, at 1 us and 500 ns per port access, beside the class's
// floor: 256 write cycles (the simulated 3 ms) plus every SK rise at the
// class's fastest clock. The operations' 2-second waits come on top.
//
// BM_HoldCost: the CPU cost of a hold on hardware, on this machine: a whole
// word read (READ, address, 16 bits) on a port on the monotonic clock whose
// every access takes `access_ns` of real time (spun), counting the monotonic
// clock's reads and the time per hold.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "platform/ports.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"

namespace {

using namespace pager;

// Passes everything on; counts the SK rises.
class RiseCount final : public PortIO {
  public:
    explicit RiseCount(PortIO& inner) : inner_(inner) {}
    std::uint8_t in(std::uint16_t a) override { return inner_.in(a); }
    void out(std::uint16_t a, std::uint8_t v) override {
        if (a == 0x378) {
            if (v & ~last_ & hw::line::SK) ++rises;
            last_ = v;
        }
        inner_.out(a, v);
    }
    std::uint64_t now_us() override { return inner_.now_us(); }
    std::uint64_t now_ns() override { return inner_.now_ns(); }
    void hold_until_ns(std::uint64_t t) override { inner_.hold_until_ns(t); }
    void idle_ns(std::uint64_t ns) override { inner_.idle_ns(ns); }
    std::uint64_t rises = 0;

  private:
    PortIO& inner_;
    std::uint8_t last_ = 0;
};

void use_port(PortIO& p) {
    set_ports(&p);
    lptdata = 0x378;
    lptstat = 0x379;
}

struct Run {
    std::uint64_t write_ns = 0, write_rises = 0, read_ns = 0, read_rises = 0, violations = 0;
};

Run transfers(const hw::Timing& cls, std::uint64_t access_ns) {
    reset_link();
    ParallelPortBus bus(cls);
    set_bus(&bus);
    Eeprom93C66 mem(nullptr, {}, Eeprom93C66::default_write_cycle_us, &cls);
    SimAdapterOptions o;
    o.access_ns = access_ns;
    SimAdapter sim(o, &mem);
    RiseCount count(sim);
    use_port(count);
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
    raise_upper_lines();
    Run r;
    std::uint64_t t0 = sim.now_ns();
    eepwr();
    checkwrite();
    r.write_ns = sim.now_ns() - t0;
    r.write_rises = count.rises;
    t0 = sim.now_ns();
    eeprd();
    r.read_ns = sim.now_ns() - t0;
    r.read_rises = count.rises - r.write_rises;
    r.violations = mem.violations();
    set_bus(nullptr);
    set_ports(nullptr);
    reset_link();
    return r;
}

void BM_BusTime(benchmark::State& state, const hw::Timing* cls, std::uint64_t access_ns) {
    Run r;
    for (auto _ : state)
        r = transfers(*cls, access_ns);
    const double period_ns = 1e9 / double(cls->sk_max_hz);
    const double write_floor =
        double(hw::words) * double(Eeprom93C66::default_write_cycle_us) * 1000 +
        double(r.write_rises) * period_ns;
    const double read_floor = double(r.read_rises) * period_ns;
    state.counters["F1_ms"] = double(r.write_ns) / 1e6;
    state.counters["F1_floor_ms"] = write_floor / 1e6;
    state.counters["F1_ratio"] = double(r.write_ns) / write_floor;
    state.counters["F4_ms"] = double(r.read_ns) / 1e6;
    state.counters["F4_floor_ms"] = read_floor / 1e6;
    state.counters["F4_ratio"] = double(r.read_ns) / read_floor;
    state.counters["violations"] = double(r.violations);
    if (r.violations) state.SkipWithError("the part's limits were broken");
}
BENCHMARK_CAPTURE(BM_BusTime, fast_1000ns, &hw::fast, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BusTime, fast_500ns, &hw::fast, 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BusTime, slow_1000ns, &hw::slow, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BusTime, slow_500ns, &hw::slow, 500)->Unit(benchmark::kMillisecond);

// A register pair on the monotonic clock whose accesses take real time, as
// a port on hardware does.
class SpinningPort final : public WallClockPorts {
  public:
    explicit SpinningPort(std::uint64_t access_ns) : access_ns_(access_ns) {}
    std::uint8_t in(std::uint16_t address) override {
        spin();
        return address == 0x378 ? data_ : 0xA7;
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        spin();
        if (address == 0x378) data_ = value;
    }

  private:
    void spin() {
        if (!access_ns_) return;
        // Not counted: the access's own time is no cost of the holds.
        const std::uint64_t before = clock_reads;
        const std::uint64_t until = monotonic_ns() + access_ns_;
        while (monotonic_ns() < until) {
        }
        clock_reads = before;
    }
    std::uint64_t access_ns_;
    std::uint8_t data_ = 0;
};

// The parallel-port bus, its holds counted.
class CountingBus final : public Bus {
  public:
    explicit CountingBus(const hw::Timing& cls) : inner_(cls) {}
    void raise(std::uint8_t m) override { inner().raise(m); }
    void lower(std::uint8_t m) override { inner().lower(m); }
    void clear() override { inner().clear(); }
    bool sample_do() override { return inner().sample_do(); }
    bool sample_loop() override { return inner().sample_loop(); }
    std::size_t queue_do() override { return inner().queue_do(); }
    void resolve() override { inner().resolve(); }
    bool sampled(std::size_t i) const override { return inner_.sampled(i); }
    void hold(BusPhase p) override {
        ++holds;
        inner().hold(p);
    }
    std::uint64_t now_us() override { return inner().now_us(); }
    std::uint64_t holds = 0;

  private:
    ParallelPortBus& inner() { return inner_; }
    ParallelPortBus inner_;
};

void BM_HoldCost(benchmark::State& state, const hw::Timing* cls, std::uint64_t access_ns) {
    SpinningPort port(access_ns);
    reset_link();
    use_port(port);
    CountingBus counting(*cls);
    set_bus(&counting);
    std::uint64_t reads = 0, wall = 0;
    for (auto _ : state) {
        const std::uint64_t t0 = monotonic_ns(), r0 = clock_reads;
        ReadCommand();
        send_field(0x5A, hw::address_bits);
        benchmark::DoNotOptimize(receive_word());
        lower_line(line::CS);
        counting.hold(BusPhase::cs_low);
        const std::uint64_t r1 = clock_reads, t1 = monotonic_ns();
        reads += r1 - r0;
        wall += t1 - t0;
    }
    set_bus(nullptr);
    set_ports(nullptr);
    reset_link();
    const double holds = double(counting.holds);
    state.counters["holds_per_word"] = holds / double(state.iterations());
    state.counters["clock_reads_per_hold"] = double(reads) / holds;
    state.counters["word_us"] = double(wall) / 1e3 / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_HoldCost, slow_port_1000ns, &hw::slow, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HoldCost, slow_port_instant, &hw::slow, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HoldCost, fast_port_1000ns, &hw::fast, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HoldCost, fast_port_instant, &hw::fast, 0)->Unit(benchmark::kMicrosecond);

// One read of the monotonic clock, the unit of a hold's cost.
void BM_ClockRead(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(monotonic_ns());
}
BENCHMARK(BM_ClockRead);

} // namespace
