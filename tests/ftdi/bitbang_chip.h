// An FTDI chip's bit-bang port with the simulated 93C66 wired behind its
// pins: each byte written sets the pins for one period of the bit-bang clock
// (16 times the programmed rate), and in synchronous bit-bang answers with
// the pins as they were just before it took effect. For the USB emulator
// (tests/ftdi/ftdi_emu.cpp) and the stand-in FTD2XX.DLL alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftdi/pins.h"
#include "sim/eeprom93c66.h"

namespace pager::ftdi::emu {

// The chip's modes (its own copy: a program that got one wrong meets the
// chip as it is).
inline constexpr std::uint8_t mode_reset = 0x00, mode_sync_bitbang = 0x04;

class BitbangChip {
  public:
    // `memory` nullptr: no pager on the adapter, DO pulled up.
    BitbangChip(Eeprom93C66* memory, const PinMap& wiring, bool loopback_wired = true)
        : memory_(memory), wiring_(wiring), loopback_(loopback_wired) {}

    std::uint8_t mode = mode_reset, direction = 0;
    std::uint64_t byte_ps = 0; // one bit-bang period, in picoseconds (0: 2 us)
    std::uint64_t now_ps = 0;  // the chip's bit-bang time

    // The programmed rate `baud`, the pins clocked `clock_factor` times
    // faster than the data sheets give (to see the AC checks bite).
    void set_baud(double baud, std::uint64_t clock_factor = 1) {
        byte_ps = std::uint64_t(1e12 / (16 * baud * double(clock_factor)) + 0.5);
    }
    std::uint64_t period_ps() const { return byte_ps ? byte_ps : 2'000'000; }

    // Clocks `b` out for one period; true and its answer in synchronous
    // bit-bang, where each byte is answered.
    bool clock(std::uint8_t b, std::uint8_t& answer) {
        const bool answers = mode == mode_sync_bitbang;
        if (answers) answer = pins_now();
        apply(b);
        now_ps += period_ps();
        return answers;
    }

    // The pins as the chip reads them now: its driven ones, the memory's DO
    // and the loopback on the rest, pulled up where nothing drives.
    std::uint8_t pins_now() {
        std::uint8_t inputs = 0xFF; // the chip's pull-ups
        auto set = [&](Line l, bool level) {
            const std::uint8_t m = wiring_.bit(l);
            inputs = level ? std::uint8_t(inputs | m) : std::uint8_t(inputs & ~m);
        };
        if (loopback_) set(Line::loop_in, out_ & wiring_.bit(Line::loop_out));
        if (memory_) set(Line::dout, memory_->sample_do(now_ps / 1000));
        return std::uint8_t((out_ & direction) | (inputs & ~direction));
    }

    std::uint8_t out() const { return out_; }

  private:
    void apply(std::uint8_t b) {
        out_ = b;
        auto level = [&](Line l) { return bool(out_ & direction & wiring_.bit(l)); };
        if (memory_)
            memory_->drive(level(Line::cs), level(Line::sk), level(Line::di), now_ps / 1000);
    }

    Eeprom93C66* memory_;
    PinMap wiring_;
    bool loopback_;
    std::uint8_t out_ = 0;
};

} // namespace pager::ftdi::emu
