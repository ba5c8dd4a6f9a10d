// Arbitrary line sequences into the simulated memory: it must never crash,
// and no word may change unless the part was write-enabled by EWEN first. The
// part checks the slow class's AC limits, so its breach counting runs too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim/eeprom93c66.h"

using namespace pager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t store[Eeprom93C66::bytes];
    for (std::size_t i = 0; i < sizeof store; ++i)
        store[i] = std::uint8_t(i * 37 + 11);
    std::uint8_t before[sizeof store];
    std::memcpy(before, store, sizeof store);

    EepromFaults faults;
    if (size && (data[0] & 0x80)) faults.stuck_words.push_back(data[0] & 0x7F);
    Eeprom93C66 mem(store, faults, 50, &hw::slow);
    std::uint64_t now = 0;
    bool ever_enabled = false;
    for (std::size_t i = 1; i < size; ++i) {
        std::uint8_t b = data[i];
        // Bits 0-2: CS, SK, DI; bits 3-7: time passing before the change
        // (in steps of 350 ns, so that every limit is met or missed).
        now += 100 + (b >> 3) * 350u;
        mem.drive(b & 1, b & 2, b & 4, now);
        (void)mem.probe_do(now);
        (void)mem.sample_do(now);
        if (mem.write_enabled()) ever_enabled = true;
        if (!ever_enabled && std::memcmp(store, before, sizeof store) != 0) std::abort();
    }
    mem.drive(false, false, false, now + 100'000'000);
    if (!ever_enabled && std::memcmp(store, before, sizeof store) != 0) std::abort();
    return 0;
}
