// The hardware as data: the adapter's lines on the parallel port, the pager
// memory's geometry, and the AC timing of its two classes of part. A leaf:
// it includes nothing of the program, and everything that needs one of these
// facts (link, simulator, trace, test emulators, benchmarks) takes it from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pager::hw {

// The adapter's outputs: bits of the port's data register.
namespace line {
inline constexpr std::uint8_t DI = 0x01;   // memory's data in (pin 2)
inline constexpr std::uint8_t LOOP = 0x02; // loopback drive, detection only (pin 3)
inline constexpr std::uint8_t CS = 0x04;   // chip select (pin 4)
inline constexpr std::uint8_t SK = 0x08;   // serial clock (pin 5)
// The four upper lines power the pager's side during an operation.
inline constexpr std::uint8_t UPPER4 = 0x10;
inline constexpr std::uint8_t UPPER5 = 0x20;
inline constexpr std::uint8_t UPPER6 = 0x40;
inline constexpr std::uint8_t UPPER7 = 0x80;
inline constexpr std::uint8_t UPPER = UPPER4 | UPPER5 | UPPER6 | UPPER7;
// In the order the link raises and lowers them, one at a time.
inline constexpr std::array<std::uint8_t, 4> upper = {UPPER4, UPPER5, UPPER6, UPPER7};
} // namespace line

// The adapter's inputs: bits of the port's status register (base + 1).
namespace status {
inline constexpr std::uint8_t LOOP_IN = 0x10; // follows line::LOOP through the adapter
inline constexpr std::uint8_t DO = 0x20;      // memory's data out, pulled up when released
// The status bits that take no part in the link.
inline constexpr std::uint8_t other = 0x87;
} // namespace status

// The memory: a 93C66-class Microwire EEPROM in x16 organisation.
inline constexpr int words = 256;
inline constexpr int address_bits = 8;
inline constexpr int word_bits = 16;
inline constexpr std::uint32_t word_mask = (1u << word_bits) - 1;
inline constexpr std::uint32_t address_mask = words - 1;
inline constexpr std::size_t bytes = std::size_t(words) * word_bits / 8; // 512
static_assert(1 << address_bits == words, "one address per word");

// The Microwire serial EEPROMs of the 93Cx6 family, as their data sheets give
// them. ORG high selects x16 organisation, ORG low x8: bytes, and one address
// bit more. A 93C56 takes the 93C66's address field and ignores its top bit,
// as a 93C76 does the 93C86's; a 93C46 takes fewer address bits, a 93C76 or
// 93C86 more. A READ's dummy 0 comes after the part's last address bit.
struct Memory {
    const char* name;     // "93C66"
    int x16_address_bits; // the address field in x16 organisation
    unsigned x16_words;   // its words of 16 bits
};
inline constexpr std::array<Memory, 5> family{{
    {"93C46", 6, 64},
    {"93C56", 8, 128},
    {"93C66", 8, 256},
    {"93C76", 10, 512},
    {"93C86", 10, 1024},
}};

// One part of the family in one organisation.
struct Geometry {
    const Memory* part;
    bool x8 = false;
    constexpr int address_bits() const { return part->x16_address_bits + (x8 ? 1 : 0); }
    constexpr int data_bits() const { return x8 ? 8 : 16; }
    // Cells of data_bits() each.
    constexpr unsigned cells() const { return part->x16_words * (x8 ? 2u : 1u); }
    constexpr std::size_t bytes() const { return std::size_t(part->x16_words) * 2; }
};

// The pager's memory: a 93C66 in x16 organisation.
inline constexpr Geometry pager_memory{&family[2], false};
static_assert(pager_memory.address_bits() == address_bits && pager_memory.cells() == words &&
              pager_memory.bytes() == bytes);

// The AC limits of one class of part, in nanoseconds (the clock in hertz):
// minimum durations the host must hold, maximum delays the part may take.
struct Timing {
    const char* name;
    std::uint32_t sk_max_hz;       // fSK maximum
    std::uint32_t sk_high_ns;      // tSKH minimum
    std::uint32_t sk_low_ns;       // tSKL minimum
    std::uint32_t cs_setup_ns;     // tCSS: CS high before the first SK rise
    std::uint32_t cs_low_ns;       // tCS: CS low between instructions
    std::uint32_t di_setup_ns;     // tDIS: DI stable before an SK rise
    std::uint32_t di_hold_ns;      // tDIH: DI stable after an SK rise
    std::uint32_t do_valid_ns;     // tPD maximum: DO valid after the SK rise that drives it
    std::uint32_t status_valid_ns; // tSV maximum: ready/busy on DO after CS rises
    std::uint64_t write_cycle_ns;  // tWC maximum: one self-timed write
};

// 5 V parts (4.5 to 5.5 V).
inline constexpr Timing fast{
    .name = "fast",
    .sk_max_hz = 2'000'000,
    .sk_high_ns = 250,
    .sk_low_ns = 250,
    .cs_setup_ns = 50,
    .cs_low_ns = 250,
    .di_setup_ns = 100,
    .di_hold_ns = 100,
    .do_valid_ns = 250,
    .status_valid_ns = 250,
    .write_cycle_ns = 10'000'000,
};
// Low-voltage parts (down to 1.8 V): the default, since the adapter cannot
// tell which part a pager carries.
inline constexpr Timing slow{
    .name = "slow",
    .sk_max_hz = 250'000,
    .sk_high_ns = 1000,
    .sk_low_ns = 1000,
    .cs_setup_ns = 200,
    .cs_low_ns = 1000,
    .di_setup_ns = 400,
    .di_hold_ns = 400,
    .do_valid_ns = 2000,
    .status_valid_ns = 1000,
    .write_cycle_ns = 15'000'000,
};

// The standard parallel-port bases, in the order detection probes them.
inline constexpr std::array<std::uint16_t, 3> standard_bases{0x378, 0x278, 0x3BC};

} // namespace pager::hw
