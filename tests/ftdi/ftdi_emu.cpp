// An FT232R emulated at the USB level, with the simulated 93C66 wired behind
// its bit-bang pins, for running the built pagerprog through the real libftdi1
// and libusb without hardware.
//
// The device under umockdev (tests/usbemu/usb_emu.h) is an FT232R, 0403:6001:
// the chip here answers the FTDI vendor requests (reset, purge, baud rate,
// latency timer, bit mode) and the bulk URBs. Its pins are
// tests/ftdi/bitbang_chip.h's: in synchronous bit-bang mode each byte of a
// bulk OUT sets the pins for one period of the bit-bang clock (16 times the
// programmed rate) and is answered on bulk IN by the pins just before it took
// effect, two status bytes heading every 64-byte packet. The program runs as a child under
// umockdev's preload.
//
//   ftdi_emu [OPTIONS] -- PROGRAM [ARGS...]
//     --memory=FILE         the pager's memory (512 bytes, as --simulate=FILE)
//     --pins=LIST           the adapter's wiring, as pagerprog's --pins
//     --latency-us=N        answers reach the host N us after the chip clocked
//                           the last of their bytes (it clocks them in real
//                           time, one bit-bang period each)
//     --unplug-after=N      the chip vanishes after N bit-bang bytes
//     --kernel-driver=K     none (default), detachable or stuck: ftdi_sio on it
//     --deny-access         the device node cannot be opened (EACCES; as root
//                           the program runs without CAP_DAC_OVERRIDE)
//     --no-loopback         the loopback is not wired (its input pulled up)
//     --no-pager            no pager on the adapter: DO floats high (pulled up)
//     --no-device           the testbed has no USB device at all
//     --product=PID --bcd=BCD --serial=S   the device's ids (default FT232R)
//     --part=fast|slow      the AC class the memory checks its bus against
//                           (default slow)
//     --write-cycle-us=N    the memory's write cycle (default 3000)
//     --clock-factor=N      the chip clocks its pins N times faster than the
//                           data sheets give (to see the AC checks bite)
//     --also=VID:PID:BCD[:SERIAL]
//                           a further device on the bus (/dev/bus/usb/001/003
//                           for the first), seen and driven by nothing; may be
//                           given more than once
//     --signal-at=N         SIGTERM to the program as bulk OUT transfer N arrives
//     --stats=FILE          counts of the session, "key value" lines, at the end
// Exit status: the program's (128 + signal if one ended it); 99 on a setup
// failure of the emulator itself.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftdi/bitbang_chip.h"
#include "ftdi/pins.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "usbemu/emu_main.h"
#include "usbemu/usb_emu.h"

using namespace pager;
using usbemu::parse_uint;
using usbemu::wall_ns;

namespace {

struct Config {
    std::string memory;
    ftdi::PinMap pins;
    std::uint64_t latency_ns = 0;
    std::uint64_t unplug_after = 0; // 0: never
    bool no_loopback = false, no_pager = false;
    std::uint16_t product = 0x6001, bcd = 0x0600;
    std::string serial = "PGR00001";
    std::string stats;
    const hw::Timing* part = &hw::slow; // the AC class the memory checks
    std::uint64_t write_cycle_us = Eeprom93C66::default_write_cycle_us;
    hw::Geometry memory_part = hw::pager_memory; // the part behind the pins
    std::uint64_t clock_factor = 1;              // the chip clocks this many times faster
    usbemu::Options usb;
};

struct Stats {
    std::uint64_t out_bytes = 0;
    std::uint64_t quiet_out_urbs = 0; // bulk OUT whose bytes hold the pins as they are
    std::uint64_t bitbang_bytes = 0;
};

class Ft232r final : public usbemu::Chip {
  public:
    explicit Ft232r(const Config& c) : cfg_(c) {}
    Config cfg_;
    Stats stats;
    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<Eeprom93C66> memory;
    std::unique_ptr<ftdi::emu::BitbangChip> pins; // behind the memory, once it is there
    usbemu::Emulator* usb = nullptr;

    unsigned latency_timer_ms = 16;
    std::uint64_t clock_free_ns = 0; // wall time the chip is done with what it has
    std::deque<std::pair<std::uint8_t, std::uint64_t>> answers; // byte, wall time it is there

    // The chip clocks the bytes out in real time too, one period each, from
    // when they arrive or it is done with the last ones; their answers reach
    // the host the exchange latency after the last byte.
    void bitbang(const std::uint8_t* b, std::size_t n) {
        const std::uint64_t period_ns = pins->period_ps() / 1000;
        clock_free_ns = std::max(clock_free_ns, wall_ns()) + n * period_ns;
        const std::uint64_t there = clock_free_ns + cfg_.latency_ns;
        for (std::size_t k = 0; k < n; ++k) {
            if (cfg_.unplug_after && stats.bitbang_bytes >= cfg_.unplug_after) {
                usb->unplug(); // every ioctl from now on fails, as on a pulled device
                return;
            }
            ++stats.bitbang_bytes;
            std::uint8_t answer = 0;
            if (pins->clock(b[k], answer)) answers.emplace_back(answer, there);
        }
    }

    // The programmed rate: the base clock over the divisor in `value` (14
    // bits and two of the three encoded fraction bits) and `index` (the third
    // fraction bit: bit 0 on an FT232R, bit 8 on the H chips, whose bit 9
    // picks the 12 MHz base over 3 MHz).
    void set_rate(unsigned value, unsigned index) {
        static const unsigned eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
        const bool h_chip = cfg_.bcd != 0x0600;
        const unsigned third = h_chip ? (index >> 8) & 1 : index & 1;
        const double base = h_chip && (index & 0x200) ? 12e6 : 3e6;
        unsigned whole = value & 0x3FFF;
        unsigned frac = eighths[(value >> 14) | (third << 2)];
        double divisor = whole + frac / 8.0;
        if (whole == 0) divisor = 1;
        if (whole == 1 && !frac) divisor = 1.5;
        pins->set_baud(base / divisor, cfg_.clock_factor);
    }

    int control(const usbemu::Setup& s, std::uint8_t* data, int room, int& actual) override {
        auto reply = [&](const std::vector<std::uint8_t>& d) {
            actual = std::min<int>(room, int(d.size()));
            std::memcpy(data, d.data(), std::size_t(actual));
        };
        if (s.type == 0x40) { // FTDI vendor requests, device to chip
            switch (s.request) {
            case 0: // reset, purge
                if (s.value == 0 || s.value == 1) answers.clear();
                return 0;
            case 3:
                set_rate(s.value, s.index);
                return 0;
            case 9:
                latency_timer_ms = s.value & 0xFF ? s.value & 0xFF : 1;
                return 0;
            case 0x0B:
                pins->direction = std::uint8_t(s.value & 0xFF);
                pins->mode = std::uint8_t(s.value >> 8);
                answers.clear();
                return 0;
            default:
                return 0; // modem, flow control, data bits, event chars: no part in bit-bang
            }
        }
        if (s.type == 0xC0) {
            if (s.request == 0x0A)
                reply({std::uint8_t(latency_timer_ms)});
            else if (s.request == 0x0C)
                reply({pins->pins_now()});
            else if (s.request == 0x05)
                reply({0x31, 0x60});
            else
                return -EPIPE;
            return 0;
        }
        return -EPIPE;
    }

    std::uint64_t bulk_out(unsigned endpoint, const std::uint8_t* b, std::size_t n) override {
        if (endpoint != 0x02) return 0;
        stats.out_bytes += n;
        bool quiet = n > 0;
        for (std::size_t k = 0; k < n; ++k)
            if (b[k] != pins->out()) quiet = false;
        if (quiet) ++stats.quiet_out_urbs;
        bitbang(b, n);
        return 0;
    }

    // Fills a bulk IN with what answers are there by now, two status bytes
    // per 64-byte packet; false while the host must still wait.
    bool fill_in(unsigned, std::uint8_t* buf, int length, int& actual, std::uint64_t submitted_ns,
                 std::uint64_t now) override {
        const bool ready = !answers.empty() && answers.front().second <= now;
        if (!ready && now - submitted_ns < std::uint64_t(latency_timer_ms) * 1'000'000)
            return false;
        int at = 0;
        while (at + 2 <= length) {
            buf[at++] = 0x31;
            buf[at++] = 0x60;
            int room = std::min(62, length - at);
            int k = 0;
            while (k < room && !answers.empty() && answers.front().second <= now) {
                buf[at++] = answers.front().first;
                answers.pop_front();
                ++k;
            }
            if (k < 62) break; // a short packet ends the transfer
        }
        actual = at;
        return true;
    }
};

std::vector<std::uint8_t> descriptors(const Config& c) {
    return {18, 1, 0x00, 0x02, 0, 0, 0, 8, 0x03, 0x04, std::uint8_t(c.product),
            std::uint8_t(c.product >> 8), std::uint8_t(c.bcd), std::uint8_t(c.bcd >> 8), 1, 2, 3, 1,
            // configuration: one interface, bus powered 90 mA
            9, 2, 32, 0, 1, 1, 0, 0xA0, 45,
            // interface 0: vendor class, two bulk endpoints
            9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x81, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0};
}

void write_stats(const Ft232r& chip, const usbemu::Counts& usb, const std::string& path) {
    if (path.empty()) return;
    std::ofstream f(path);
    const Stats& s = chip.stats;
    f << "out_transfers " << usb.out_transfers << "\nout_urbs " << usb.out_urbs << "\nout_bytes "
      << s.out_bytes << "\nquiet_out_urbs " << s.quiet_out_urbs << "\nin_urbs " << usb.in_urbs
      << "\ncontrol " << usb.control << "\nbitbang_bytes " << s.bitbang_bytes << "\nbyte_ns "
      << chip.pins->byte_ps / 1000 << "\nlatency_timer_ms " << chip.latency_timer_ms << "\n";
    usbemu::write_memory_stats(f, *chip.memory);
}

} // namespace

int main(int argc, char** argv) {
    Config cfg;
    const int k = usbemu::parse_options(
        argc, argv, "ftdi_emu", cfg, [&cfg](const usbemu::Option& o, std::string& err) {
            const std::string& name = o.name;
            const std::string& val = o.value;
            std::uint64_t n = 0;
            if (name == "--pins") {
                auto m = ftdi::parse_pins(val, err);
                if (!m) return false;
                cfg.pins = *m;
            } else if (name == "--unplug-after" && parse_uint(val, n))
                cfg.unplug_after = n;
            else if (name == "--product" && parse_uint(val, n, 16))
                cfg.product = std::uint16_t(n);
            else if (name == "--bcd" && parse_uint(val, n, 16))
                cfg.bcd = std::uint16_t(n);
            else if (name == "--serial" && !val.empty())
                cfg.serial = val;
            else if (o.word == "--no-pager")
                cfg.no_pager = true;
            else
                return false;
            return true;
        });
    if (k == 0) return 99;

    Ft232r chip(cfg);
    chip.memory = usbemu::open_memory("ftdi_emu", cfg, chip.file);
    if (!chip.memory) return 99;
    chip.pins = std::make_unique<ftdi::emu::BitbangChip>(cfg.no_pager ? nullptr : chip.memory.get(),
                                                         cfg.pins, !cfg.no_loopback);

    usbemu::Identity id{0x0403,     cfg.product,      cfg.bcd,   "FTDI", "FT232R USB UART",
                        cfg.serial, descriptors(cfg), "ftdi_sio"};
    return usbemu::run(
        chip, id, cfg, chip.memory.get(), argv + k, "ftdi_emu",
        [&chip](usbemu::Emulator& usb) { chip.usb = &usb; },
        [&](const usbemu::Counts& usb) { write_stats(chip, usb, cfg.stats); });
}
