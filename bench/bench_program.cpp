// `program` changing one field on a pager already programmed, against a full
// F1 of the same settings, on the simulated adapter and 93C66 (3 ms write
// cycles, the slow bus class the program holds by default). Reports per
// operation the simulated bus time without the power-up waits (the form's F1
// waits 2 x 2000 ms, a command 1 x 2000 ms), the wall time of the simulation,
// and for `program` the ratio of its bus time to its floor: one whole read,
// the changed words' write cycles, one whole verify.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/commands.h"
#include "control/control.h"
#include "image/image.h"
#include "image/programming.h"
#include "image/settings.h"
#include "link/bus.h"
#include "link/link.h"
#include "platform/ports.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/quiet_world.h"

namespace {

using namespace pager;

class BenchWorld final : public test::PortWorld {
  public:
    BenchWorld() : sim(SimAdapterOptions{}, &mem) {}
    PortIO& pager_port() override { return sim; }
    void wait_ms(unsigned ms) override { waited_ms += ms; }

    Eeprom93C66 mem;
    SimAdapter sim;
    std::uint64_t waited_ms = 0;
};

// Bus time of `f` on the world's adapter, in microseconds.
template <class F> std::uint64_t bus_us(BenchWorld& w, F&& f) {
    const std::uint64_t t0 = w.sim.now_us();
    f();
    return w.sim.now_us() - t0;
}

// The pager the form's F1 programmed with its start settings and address A;
// the lines idle, as after start-up.
void program_by_f1(BenchWorld& w, std::uint32_t address) {
    reset_all();
    set_ports(&w.sim);
    lptdata = 0x378;
    lptstat = 0x379;
    clear_port();
    code.addressA = address;
    raise_upper_lines();
    const WriteOutcome done = write_pager();
    lower_upper_lines();
    clear_port();
    if (!done.ok) std::fprintf(stderr, "F1 failed at word %d\n", done.first_bad);
}

void BM_FullF1(benchmark::State& state) {
    BenchWorld w;
    program_by_f1(w, 1234567);
    std::uint64_t us = 0;
    for (auto _ : state) {
        us = bus_us(w, [&] {
            raise_upper_lines();
            write_pager();
            lower_upper_lines();
            clear_port();
        });
    }
    set_ports(nullptr);
    state.counters["bus_ms"] = double(us) / 1000.0;
    state.counters["waits_ms"] = 4000;
}
BENCHMARK(BM_FullF1)->Unit(benchmark::kMillisecond);

// One field changed: arg 0 address A (words 0 and 1), arg 1 the language
// (the SPF word and the 160 words of menu text).
void BM_ProgramOneField(benchmark::State& state) {
    const bool language = state.range(0) == 1;
    BenchWorld w;
    program_by_f1(w, 1234567);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const char* path = "/tmp/pagerprog-bench-profile"; // written and removed here
    const std::string profiles[2] = {
        language ? "language = Spanish\n" : "address_a = 1234575\n",
        language ? "language = English\n" : "address_a = 1234567\n",
    };
    const Options o =
        parse_options({"program", path, "--simulate", "--quiet", "--no-backup"}).options;

    // The floor's parts on the same bus: one whole read, one whole verify.
    set_ports(&w.sim);
    const std::uint64_t read_us = bus_us(w, [] { eeprd(); });
    const std::uint64_t verify_us = bus_us(w, [] { checkwrite(); });
    clear_port();
    set_ports(nullptr);

    std::uint64_t us = 0, cycles = 0;
    int status = 0;
    unsigned n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fputs(profiles[n++ % 2].c_str(), f);
            std::fclose(f);
        }
        w.waited_ms = 0;
        const std::uint64_t c0 = w.mem.cycles_completed();
        state.ResumeTiming();
        us = bus_us(w, [&] { status = run_command(o, w, out, err); });
        cycles = w.mem.cycles_completed() - c0;
        if (status != 0) state.SkipWithError("program failed");
    }
    std::remove(path);
    std::fclose(out);
    std::fclose(err);
    const std::uint64_t wait_us = w.waited_ms * 1000;
    const double program_us = double(us - wait_us);
    const double floor_us =
        double(read_us + verify_us) + double(cycles) * double(Eeprom93C66::default_write_cycle_us);
    state.counters["bus_ms"] = program_us / 1000.0;
    state.counters["waits_ms"] = double(w.waited_ms);
    state.counters["words_written"] = double(cycles);
    state.counters["floor_ms"] = floor_us / 1000.0;
    state.counters["bus_over_floor"] = program_us / floor_us;
}
BENCHMARK(BM_ProgramOneField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
