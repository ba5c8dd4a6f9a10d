// The emulated CH347's SPI engine (spi_chip.h) with a 93C66 on its lines, set
// up as the back end sets it up: the slower base clock where the firmware
// has it, then the engine's settings at the clock clock_for chooses for the
// class of part. For the protocol's unit tests and its fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ch347/protocol.h"
#include "ch347/spi_chip.h"
#include "sim/eeprom93c66.h"

namespace pager::ch347 {

struct SpiRig {
    // `gap_ns`: CS low between one transfer and the next.
    SpiRig(const hw::Timing& part, Firmware fw, bool late, std::uint64_t write_cycle_us,
           std::uint64_t gap_ns)
        : memory(nullptr, {}, write_cycle_us, &part), chip(&memory, fw.version, fw.ch347f),
          gap_ns(gap_ns) {
        chip.sample_late = late;
        const Clock c = *clock_for(part, fw);
        std::vector<std::uint8_t> out;
        if (c.slow_base) put_base_clock(out);
        put_config(out, c);
        run(out);
    }
    // One transfer's bytes through the chip: its answers.
    std::vector<std::uint8_t> run(const std::vector<std::uint8_t>& out) {
        std::vector<std::uint8_t> in;
        chip.run(out.data(), out.size(), now, in);
        now += gap_ns;
        return in;
    }
    // One selection alone in its transfer (C1, C2, C1): the chip's answers.
    std::vector<std::uint8_t> selection(const std::vector<std::uint8_t>& mosi) {
        std::vector<std::uint8_t> out;
        put_cs(out, true);
        put_transfer(out, mosi.data(), mosi.size());
        put_cs(out, false);
        return run(out);
    }

    Eeprom93C66 memory;
    emu::SpiChip chip;
    std::uint64_t gap_ns;
    std::uint64_t now = 0;
};

} // namespace pager::ch347
