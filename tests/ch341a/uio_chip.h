// The CH341A's pins in its I/O mode, with the simulated 93C66 wired behind
// them: runs UIO stream packets as the chip does, one sub-command after the
// other on the chip's clock, each taking its own time (`command_ns`, the
// waits their microseconds too), and answers a packet's samples at its end.
// For the USB emulator and the stream's unit tests alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ch341a/pins.h"
#include "sim/eeprom93c66.h"

namespace pager::ch341a::emu {

// The sub-commands as the chip knows them (its own copy: a program that got
// one wrong meets the chip as it is).
namespace code {
inline constexpr std::uint8_t stream = 0xAB;
inline constexpr std::uint8_t dir = 0x40, out = 0x80, us = 0xC0, end = 0x20;
inline constexpr std::uint8_t pins = 0x3F; // D0-D5
} // namespace code

class UioChip {
  public:
    UioChip(Eeprom93C66* memory, const PinMap& wiring, bool loopback_wired = true)
        : memory_(memory), wiring_(wiring), loopback_(loopback_wired) {}

    // The chip's own time per sub-command, and a factor it runs faster by (to
    // see the memory's AC checks bite).
    std::uint64_t command_ns = 750; // as measured on the chip
    std::uint64_t clock_factor = 1;

    // Runs one bulk OUT packet from chip time `now_ns` on, which it leaves at
    // the packet's end; its samples are appended to `answer`. False for a
    // packet that is not a UIO stream (the chip ignores it).
    bool run(const std::uint8_t* p, std::size_t n, std::uint64_t& now_ns,
             std::vector<std::uint8_t>& answer) {
        if (n == 0 || p[0] != code::stream) {
            ++foreign_packets;
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint8_t c = p[k];
            if ((c & 0xE0) == code::end) break; // 0x20 to 0x3F
            ++commands;
            switch (c & 0xC0) {
            case code::dir:
                dir_ = std::uint8_t(c & code::pins);
                apply(now_ns);
                break;
            case code::out:
                out_ = std::uint8_t(c & code::pins);
                apply(now_ns);
                break;
            case code::us:
                now_ns += std::uint64_t(c & 0x3F) * 1000 / clock_factor;
                break;
            default: // 0x00 to 0x1F: a sample
                answer.push_back(pins_now(now_ns));
                ++samples;
                break;
            }
            now_ns += command_ns / clock_factor;
        }
        return true;
    }

    // D7..D0 as the chip reads them now: its driven pins, the memory's DO and
    // the loopback on the rest, pulled up where nothing drives.
    std::uint8_t pins_now(std::uint64_t now_ns) {
        std::uint8_t inputs = 0xFF;
        auto put = [&](Line l, bool level) {
            const std::uint8_t m = wiring_.bit(l);
            inputs = level ? std::uint8_t(inputs | m) : std::uint8_t(inputs & ~m);
        };
        if (loopback_ && wiring_.has_loopback())
            put(Line::loop_in, driven() & wiring_.bit(Line::loop_out));
        if (memory_) put(Line::dout, memory_->sample_do(now_ns));
        return std::uint8_t((out_ & dir_) | (inputs & ~dir_));
    }

    std::uint8_t driven() const { return std::uint8_t(out_ & dir_); }
    std::uint8_t directions() const { return dir_; }

    std::uint64_t commands = 0, samples = 0, foreign_packets = 0;

  private:
    void apply(std::uint64_t now_ns) {
        const std::uint8_t d = driven();
        if (memory_)
            memory_->drive(d & wiring_.bit(Line::cs), d & wiring_.bit(Line::sk),
                           d & wiring_.bit(Line::di), now_ns);
    }

    Eeprom93C66* memory_;
    PinMap wiring_;
    bool loopback_;
    std::uint8_t dir_ = 0, out_ = 0;
};

} // namespace pager::ch341a::emu
