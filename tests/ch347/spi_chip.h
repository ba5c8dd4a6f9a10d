// The CH347's vendor interface with the simulated 93C66 on its SPI lines
// through the 93xx adapter plate (CS0 to CS, SCK to SK, MOSI to DI, MISO to
// DO): runs the commands of each bulk OUT as the chip does and queues their
// answers, every SPI bit at its time on the chip's clock. For the USB
// emulator and the unit tests alike.
//
// What it models is what the chip's open drivers agree on: `cmd len_lo
// len_hi data` framing both ways; CA (info: the firmware version), C0 (the
// engine's settings, answered C0 01 00 00; CS0's polarity from its misc
// byte, the SPI clock from its prescaler), E1 (the slower base clock, on
// firmware 0x341 on and the CH347F only), C1 (CS0, no answer), C2 (full
// duplex, answered with the bytes shifted in), C3 (a read of a u32 count of
// bytes, MOSI at the settings' out-default byte, answered in frames of 507
// bytes at most), C4 (a write, answered C4 01 00 00), CC (GPIO, an 11-byte answer;
// nothing after it in the same transfer is run). SPI mode 0: DI set while SK
// is low, taken by the memory on the rise; MISO read at each rise (the bit
// the memory drove on the rise before), or with `sample_late` at the fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/eeprom93c66.h"

namespace pager::ch347::emu {

// The chip's own copy of its commands: a program that got one wrong meets
// the chip as it is.
namespace code {
inline constexpr std::uint8_t info = 0xCA, config = 0xC0, cs = 0xC1, duplex = 0xC2, read = 0xC3,
                              write = 0xC4, gpio = 0xCC, base = 0xE1;
inline constexpr std::size_t frame_max = 507; // data bytes of one answer frame
} // namespace code

class SpiChip {
  public:
    SpiChip(Eeprom93C66* memory, std::uint16_t firmware, bool ch347f)
        : memory_(memory), firmware_(firmware), ch347f_(ch347f) {}

    // Read MISO at the fall (half a period after the rise) in place of the
    // rise; the commands of one transfer after the first are dropped
    // (a chip that takes one command a transfer).
    bool sample_late = false;
    bool one_command = false;
    // Time from the end of a transfer's bytes on the wire to the chip's
    // first command, and per command (its firmware's own).
    std::uint64_t command_ns = 2000;

    // Runs the commands of one bulk OUT transfer from chip time `now_ns`,
    // which it leaves at the end of the last; their answers are appended to
    // `answers`.
    void run(const std::uint8_t* p, std::size_t n, std::uint64_t& now_ns,
             std::vector<std::uint8_t>& answers) {
        std::size_t at = 0;
        bool first = true;
        while (at + 3 <= n) {
            const std::uint8_t c = p[at];
            const std::size_t len = std::size_t(p[at + 1]) | std::size_t(p[at + 2]) << 8;
            if (at + 3 + len > n) {
                ++broken;
                return;
            }
            const std::uint8_t* d = p + at + 3;
            at += 3 + len;
            if (!first && one_command) {
                ++dropped;
                continue;
            }
            first = false;
            now_ns += command_ns;
            ++commands;
            switch (c) {
            case code::info:
                if (len >= 1 && d[0] == 0)
                    reply(answers, c,
                          {std::uint8_t(firmware_), std::uint8_t(firmware_ >> 8), 0, 0});
                else
                    reply(answers, c, config_);
                break;
            case code::config:
                if (len == config_.size()) {
                    config_.assign(d, d + len);
                    configured = true;
                }
                reply(answers, c, {std::uint8_t(len == config_.size() ? 0 : 1)});
                drive_cs(now_ns);
                break;
            case code::base:
                if (len == 1 && (ch347f_ || firmware_ >= 0x341)) slow_base_ = d[0] != 0;
                break;
            case code::cs:
                if (len >= 1 && d[0] & 0x80) asserted_ = !(d[0] & 0x40);
                drive_cs(now_ns);
                break;
            case code::duplex: {
                std::vector<std::uint8_t> in(len);
                for (std::size_t k = 0; k < len; ++k)
                    in[k] = shift(d[k], now_ns);
                reply(answers, c, in);
                break;
            }
            case code::read: {
                std::size_t count = 0;
                for (std::size_t k = 0; k < 4 && k < len; ++k)
                    count |= std::size_t(d[k]) << (8 * k);
                std::vector<std::uint8_t> in;
                for (std::size_t k = 0; k < count; ++k) {
                    in.push_back(shift(config_[20], now_ns));
                    if (in.size() == code::frame_max || k + 1 == count) {
                        reply(answers, c, in);
                        in.clear();
                    }
                }
                break;
            }
            case code::write:
                for (std::size_t k = 0; k < len; ++k)
                    (void)shift(d[k], now_ns);
                reply(answers, c, {0});
                break;
            case code::gpio:
                reply(answers, c, gpio_state(now_ns));
                if (at < n) ++after_gpio;
                return; // one GPIO operation a transfer
            default:
                ++unknown;
                break;
            }
        }
        if (at != n) ++broken;
    }

    // The SPI clock the settings give, in hertz.
    std::uint32_t clock_hz() const {
        const unsigned index = (config_[12] | config_[13] << 8) / 8;
        return (slow_base_ ? 28'000'000u : 60'000'000u) >> (index > 7 ? 7 : index);
    }
    bool cs_active_high() const { return config_[21] & 0x80; }

    std::uint64_t commands = 0, bytes_shifted = 0, unknown = 0, broken = 0, dropped = 0,
                  after_gpio = 0;
    bool configured = false;

  private:
    static void reply(std::vector<std::uint8_t>& out, std::uint8_t c,
                      const std::vector<std::uint8_t>& data) {
        out.push_back(c);
        out.push_back(std::uint8_t(data.size()));
        out.push_back(std::uint8_t(data.size() >> 8));
        out.insert(out.end(), data.begin(), data.end());
    }

    bool cs_pin() const { return cs_active_high() ? asserted_ : !asserted_; }
    void drive_cs(std::uint64_t now_ns) {
        if (memory_) memory_->drive(cs_pin(), false, di_, now_ns);
    }
    bool miso(std::uint64_t now_ns) { return memory_ ? memory_->sample_do(now_ns) : true; }

    // One byte MSB first in mode 0: DI put while SK is low, half a period,
    // the rise, half a period, the fall.
    std::uint8_t shift(std::uint8_t out, std::uint64_t& now_ns) {
        const std::uint64_t half = 500'000'000ull / clock_hz();
        std::uint8_t in = 0;
        for (int b = 7; b >= 0; --b) {
            di_ = out >> b & 1;
            if (memory_) memory_->drive(cs_pin(), false, di_, now_ns);
            now_ns += half;
            bool level = miso(now_ns); // before the rise: the bit driven on the last one
            if (memory_) memory_->drive(cs_pin(), true, di_, now_ns);
            now_ns += half;
            if (sample_late) level = miso(now_ns);
            if (memory_) memory_->drive(cs_pin(), false, di_, now_ns);
            in = std::uint8_t(in << 1 | (level ? 1 : 0));
        }
        ++bytes_shifted;
        return in;
    }

    // GPIO0 SCK, GPIO1 MISO, GPIO2 CS0 as inputs of the engine's pins: bit7
    // direction (SPI pins are the engine's, read as inputs), bit6 the level.
    std::vector<std::uint8_t> gpio_state(std::uint64_t now_ns) {
        std::vector<std::uint8_t> g(8, 0);
        g[1] = miso(now_ns) ? 0x40 : 0;
        g[2] = cs_pin() ? 0x40 : 0;
        return g;
    }

    Eeprom93C66* memory_;
    std::uint16_t firmware_;
    bool ch347f_;
    std::vector<std::uint8_t> config_ = std::vector<std::uint8_t>(26, 0);
    bool slow_base_ = false;
    bool asserted_ = false;
    bool di_ = false;
};

} // namespace pager::ch347::emu
