// Cost of the simulated adapter and pager: a whole-memory write, the full
// read-back and a whole-memory read, in CPU time per port access, beside a
// bare in-memory register pair doing the same number of accesses.
#include <benchmark/benchmark.h>

#include <ctime>

#include "hw/hardware.h"
#include "image/image.h"
#include "link/link.h"
#include "platform/ports.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"

namespace {

using namespace pager;

// A data register that reads back and a status register that reads ready.
class RegisterPair final : public PortIO {
  public:
    std::uint8_t in(std::uint16_t address) override {
        ++accesses;
        return address == 0x378 ? data : 0xA7;
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        ++accesses;
        if (address == 0x378) data = value;
    }
    std::uint64_t now_us() override { return accesses; }
    std::uint8_t data = 0;
    std::uint64_t accesses = 0;
};

struct Counts {
    std::uint64_t write = 0, check = 0, read = 0;
    std::uint64_t total() const { return write + check + read; }
};

void use_port(PortIO& p) {
    set_ports(&p);
    lptdata = 0x378;
    lptstat = 0x379;
}

void fill_image() {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
}

// The three transfers on the simulated adapter with a 3 ms write cycle.
Counts simulated_round() {
    Eeprom93C66 mem;
    SimAdapter sim({}, &mem);
    use_port(sim);
    fill_image();
    Counts c;
    eepwr();
    c.write = sim.accesses();
    checkwrite();
    c.check = sim.accesses() - c.write;
    eeprd();
    c.read = sim.accesses() - c.write - c.check;
    return c;
}

// The same routines on the bare pair, topped up with status reads (what the
// ready polls are) to the same number of accesses.
void baseline_round(std::uint64_t accesses) {
    RegisterPair regs;
    use_port(regs);
    fill_image();
    eepwr();
    checkwrite();
    eeprd();
    while (regs.accesses < accesses)
        benchmark::DoNotOptimize(inportb(lptstat));
}

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const Counts& counts() {
    static const Counts c = [] {
        Counts r = simulated_round();
        set_ports(nullptr);
        return r;
    }();
    return c;
}

void per_access(benchmark::State& state, std::uint64_t accesses_per_round) {
    state.counters["accesses"] = double(accesses_per_round);
    state.counters["time_per_access"] = benchmark::Counter(
        double(accesses_per_round),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SimulatedWriteReadBackRead(benchmark::State& state) {
    const Counts& c = counts();
    for (auto _ : state)
        benchmark::DoNotOptimize(simulated_round());
    set_ports(nullptr);
    per_access(state, c.total());
    state.counters["accesses_per_word_written"] = double(c.write) / hw::words;
    state.counters["accesses_per_word_read"] = double(c.read) / hw::words;
    state.counters["accesses_per_word_read_back"] = double(c.check) / hw::words;
}
BENCHMARK(BM_SimulatedWriteReadBackRead)->Unit(benchmark::kMillisecond);

void BM_BareRegisterPairSameAccesses(benchmark::State& state) {
    const std::uint64_t n = counts().total();
    for (auto _ : state)
        baseline_round(n);
    set_ports(nullptr);
    per_access(state, n);
}
BENCHMARK(BM_BareRegisterPairSameAccesses)->Unit(benchmark::kMillisecond);

// Both side by side in each iteration: the ratio of their CPU times, which
// must stay at 3 or below.
void BM_SimulatedOverBare(benchmark::State& state) {
    const std::uint64_t n = counts().total();
    double sim = 0, bare = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        benchmark::DoNotOptimize(simulated_round());
        double t1 = cpu_seconds();
        baseline_round(n);
        double t2 = cpu_seconds();
        sim += t1 - t0;
        bare += t2 - t1;
    }
    set_ports(nullptr);
    state.counters["ratio"] = sim / bare;
    if (sim / bare > 2) state.SkipWithError("simulated adapter more than 2 times the bare pair");
}
BENCHMARK(BM_SimulatedOverBare)->Unit(benchmark::kMillisecond);

} // namespace
