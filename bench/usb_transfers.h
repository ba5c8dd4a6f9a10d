// The form's two transfers on a USB adapter's bus, the cases the FTDI and
// CH341A benches share: F1's (all 256 words written with their ready polls,
// then read back), its halves, and F4's (all 256 read), in wall-clock time,
// with the USB exchanges they take and the bus time of the adapter's own
// clock (and the chip's modelled time, where the bus keeps one).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/registers.h"
#include "platform/ports.h"

namespace pager::bench {

inline void fill_image() {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
}

struct UsbRun {
    std::uint64_t exchanges = 0, polls = 0, bus_us = 0, chip_us = 0;
};

// The bus as the program's, at the register view's base, for one transfer.
template <class UsbBus, class F> UsbRun on_usb(UsbBus& b, F transfer) {
    RegisterView regs(b);
    set_ports(&regs);
    set_bus(&b);
    lptdata = regs.base();
    lptstat = std::uint16_t(lptdata + 1);
    const std::uint64_t e0 = b.exchanges(), p0 = b.poll_exchanges(), t0 = b.now_us();
    UsbRun r;
    if constexpr (requires { b.chip_ns(); }) {
        const std::uint64_t c0 = b.chip_ns();
        transfer();
        b.resolve(); // the chip's time counts once its stream has gone
        r.chip_us = (b.chip_ns() - c0) / 1000;
    } else {
        transfer();
    }
    r.exchanges = b.exchanges() - e0;
    r.polls = b.poll_exchanges() - p0;
    r.bus_us = b.now_us() - t0;
    set_bus(nullptr);
    set_ports(nullptr);
    return r;
}

inline void report(benchmark::State& state, const UsbRun& r, bool chip) {
    const double words = hw::words;
    state.counters["exchanges"] = double(r.exchanges);
    state.counters["exchanges_per_word"] = double(r.exchanges) / words;
    state.counters["poll_exchanges_per_word"] = double(r.polls) / words;
    state.counters["bus_ms"] = double(r.bus_us) / 1000;
    if (chip) state.counters["chip_ms"] = double(r.chip_us) / 1000;
}

// Registers BM_<kind>F1WriteAndReadBack, BM_<kind>F1WriteOnly,
// BM_<kind>F1ReadBack and BM_<kind>F4Read on the bus `open` gives; without
// one (not under the adapter's emulator) each case is skipped with `missing`.
template <class UsbBus>
bool register_usb_cases(const std::string& kind, UsbBus* (*open)(), const char* missing) {
    constexpr bool chip = requires(UsbBus & b) {
        b.chip_ns();
    };
    struct Case {
        const char* name;
        bool fill;
        void (*transfer)();
    };
    static const Case cases[] = {
        {"F1WriteAndReadBack", true,
         [] {
             eepwr();
             checkwrite();
         }},
        {"F1WriteOnly", true, [] { eepwr(); }},
        {"F1ReadBack", false, [] { checkwrite(); }}, // F1's second half alone
        {"F4Read", false, [] { eeprd(); }},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("BM_" + kind + c.name).c_str(),
                                     [open, missing, &c](benchmark::State& state) {
                                         UsbBus* b = open();
                                         if (!b) return state.SkipWithError(missing);
                                         UsbRun r;
                                         for (auto _ : state) {
                                             if (c.fill) fill_image();
                                             r = on_usb(*b, c.transfer);
                                         }
                                         report(state, r, chip);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    return true;
}

} // namespace pager::bench
