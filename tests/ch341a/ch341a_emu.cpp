// A CH341A programmer emulated at the USB level, with the simulated 93C66
// wired behind its pins, for running a program through the real libusb
// without hardware.
//
// The device under umockdev (tests/usbemu/usb_emu.h) is the chip in its I/O
// mode, 1a86:5512 (or strapped as a USB serial adapter, 1a86:5523): the chip
// here answers the version request (0x5F) and runs the UIO stream packets of
// each bulk OUT (tests/ch341a/uio_chip.h), every sub-command at its own time
// on the chip's clock. The clock follows the wall clock: a transfer's packets
// reach the chip one after the other, each a wire time after the last
// (`wire_ns`, full-speed USB), and it takes the next once it has run the last; a
// packet's samples leave as one IN packet, there for the host another wire
// time and the transfer latency after the packet's end.
//
//   ch341a_emu [OPTIONS] -- PROGRAM [ARGS...]
//     --memory=FILE         the pager's memory (512 bytes, as --simulate=FILE)
//     --pins=LIST           the board's wiring, as pagerprog's --pins
//     --latency-us=N        each transfer's answers reach the host N us later
//                           (the host controller's and the kernel's share)
//     --unplug-after=N      the chip vanishes at bulk OUT transfer N + 1 (a
//                           long transfer is several URBs: counted once)
//     --kernel-driver=K     none (default), detachable or stuck: a kernel
//                           driver (an I2C or SPI bridge module) holds it
//     --deny-access         the device node cannot be opened (EACCES; as root
//                           the program runs without CAP_DAC_OVERRIDE)
//     --no-device           the testbed has no USB device at all
//     --serial-mode         the chip strapped as a USB serial adapter (5523)
//     --no-loopback         the board has no loopback wire (its input pulled up)
//     --no-pager            no pager on the board: DO floats high (pulled up)
//     --product=PID         the device's product id (default 5512)
//     --part=fast|slow      the AC class the memory checks its bus against
//                           (default slow)
//     --write-cycle-us=N    the memory's write cycle (default 3000)
//     --command-ns=N        the chip's own time for a sub-command (default 750)
//     --clock-factor=N      the chip runs N times faster than that and its
//                           waits N times shorter (to see the AC checks bite)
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
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ch341a/pins.h"
#include "ch341a/uio_chip.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "usbemu/emu_main.h"
#include "usbemu/usb_emu.h"

using namespace pager;
using usbemu::parse_uint;
using usbemu::wall_ns;

namespace {

// The chip's own facts, kept apart from the program's: a program that got one
// wrong meets the chip as it is.
constexpr unsigned version_request = 0x5F;
constexpr std::size_t packet_bytes = 32; // wMaxPacketSize of both bulk endpoints
constexpr std::uint16_t vendor = 0x1a86, product_io = 0x5512;
constexpr std::uint16_t serial_product = 0x5523; // strapped as a USB serial adapter
// One 32-byte packet on full-speed USB, with its token and handshake.
constexpr std::uint64_t wire_ns = 30'000;

struct Config {
    std::string memory;
    ch341a::PinMap pins;
    std::uint64_t latency_ns = 0;
    bool no_loopback = false;
    bool no_pager = false;
    bool serial_mode = false;
    std::uint16_t product = product_io;
    std::string stats;
    const hw::Timing* part = &hw::slow;
    std::uint64_t write_cycle_us = Eeprom93C66::default_write_cycle_us;
    hw::Geometry memory_part = hw::pager_memory; // the part behind the pins
    std::uint64_t command_ns = 750;
    std::uint64_t clock_factor = 1;
    usbemu::Options usb;
};

struct Stats {
    std::uint64_t packets = 0, answers = 0;
    std::uint64_t busy_ns = 0; // the chip running packets
};

class Ch341a final : public usbemu::Chip {
  public:
    Ch341a(const Config& c, Eeprom93C66* memory)
        : cfg_(c), uio(c.no_pager ? nullptr : memory, c.pins, !c.no_loopback),
          start_ns_(wall_ns()) {
        uio.command_ns = c.command_ns;
        uio.clock_factor = c.clock_factor;
    }
    Config cfg_;
    Stats stats;
    ch341a::emu::UioChip uio;

    int control(const usbemu::Setup& s, std::uint8_t* data, int room, int& actual) override {
        if (s.type == 0xC0 && s.request == version_request) {
            const std::uint8_t v[2] = {0x30, 0x00};
            actual = std::min(room, 2);
            std::memcpy(data, v, std::size_t(actual));
            return 0;
        }
        if (s.type == 0x40) return 0; // vendor writes: no part in the I/O stream
        return -EPIPE;
    }

    // The chip's clock: ns since the emulator started, never behind itself.
    std::uint64_t bulk_out(unsigned endpoint, const std::uint8_t* b, std::size_t n) override {
        if (endpoint != 0x02) return 0;
        const std::uint64_t submitted = wall_ns() - start_ns_;
        std::uint64_t accepted = submitted;
        for (std::size_t at = 0, k = 0; at < n; at += packet_bytes, ++k) {
            const std::size_t len = std::min(packet_bytes, n - at);
            const std::uint64_t arrives = submitted + (k + 1) * wire_ns;
            now_ns_ = std::max(now_ns_, arrives);
            accepted = now_ns_;
            const std::uint64_t began = now_ns_;
            std::vector<std::uint8_t> answer;
            uio.run(b + at, len, now_ns_, answer);
            ++stats.packets;
            stats.busy_ns += now_ns_ - began;
            if (!answer.empty()) {
                ++stats.answers;
                answers_.push(answer, start_ns_ + now_ns_ + wire_ns + cfg_.latency_ns);
            }
        }
        return start_ns_ + accepted + cfg_.latency_ns;
    }

    // One packet's answer per IN transfer, once it is there.
    bool fill_in(unsigned endpoint, std::uint8_t* buf, int length, int& actual, std::uint64_t,
                 std::uint64_t now) override {
        if (endpoint != 0x82 || !answers_.there(now)) return false;
        actual = answers_.take_packet(buf, length);
        return true;
    }

  private:
    usbemu::Answers answers_;
    std::uint64_t start_ns_;
    std::uint64_t now_ns_ = 0;
};

std::vector<std::uint8_t> descriptors(std::uint16_t product) {
    return {18, 1, 0x10, 0x01, 0xFF, 0, 2, 8, 0x86, 0x1a, std::uint8_t(product),
            std::uint8_t(product >> 8), 0x04, 0x03, 0, 2, 0, 1,
            // configuration: one interface, bus powered 96 mA
            9, 2, 39, 0, 1, 1, 0, 0x80, 48,
            // interface 0: vendor class; bulk IN 0x82, bulk OUT 0x02 (32 bytes),
            // interrupt IN 0x81
            9, 4, 0, 0, 3, 0xFF, 1, 2, 0, 7, 5, 0x82, 2, 32, 0, 0, 7, 5, 0x02, 2, 32, 0, 0, 7, 5,
            0x81, 3, 8, 0, 1};
}

void write_stats(const Ch341a& chip, const Eeprom93C66& memory, const usbemu::Counts& usb,
                 const std::string& path) {
    if (path.empty()) return;
    std::ofstream f(path);
    f << "out_transfers " << usb.out_transfers << "\nout_urbs " << usb.out_urbs << "\nin_urbs "
      << usb.in_urbs << "\ncontrol " << usb.control << "\npackets " << chip.stats.packets
      << "\nanswers " << chip.stats.answers << "\ncommands " << chip.uio.commands << "\nsamples "
      << chip.uio.samples << "\nforeign_packets " << chip.uio.foreign_packets << "\nbusy_us "
      << chip.stats.busy_ns / 1000 << "\n";
    usbemu::write_memory_stats(f, memory);
}

} // namespace

int main(int argc, char** argv) {
    Config cfg;
    const int k = usbemu::parse_options(
        argc, argv, "ch341a_emu", cfg, [&cfg](const usbemu::Option& o, std::string& err) {
            const std::string& name = o.name;
            const std::string& val = o.value;
            std::uint64_t n = 0;
            if (name == "--pins") {
                auto m = ch341a::parse_pins(val, err);
                if (!m) return false;
                cfg.pins = *m;
            } else if (name == "--unplug-after" && parse_uint(val, n) && n > 0)
                cfg.usb.unplug_after_out = n;
            else if (o.word == "--serial-mode")
                cfg.serial_mode = true;
            else if (o.word == "--no-pager")
                cfg.no_pager = true;
            else if (name == "--product" && parse_uint(val, n, 16) && n <= 0xFFFF)
                cfg.product = std::uint16_t(n);
            else if (name == "--command-ns" && parse_uint(val, n))
                cfg.command_ns = n;
            else
                return false;
            return true;
        });
    if (k == 0) return 99;
    if (cfg.serial_mode) cfg.product = serial_product;

    std::unique_ptr<MemoryFile> file;
    const std::unique_ptr<Eeprom93C66> memory = usbemu::open_memory("ch341a_emu", cfg, file);
    if (!memory) return 99;

    Ch341a chip(cfg, memory.get());
    usbemu::Identity id{vendor,
                        cfg.product,
                        0x0304,
                        "",
                        cfg.serial_mode ? "USB Serial" : "USB UART-LPT",
                        "",
                        descriptors(cfg.product),
                        cfg.serial_mode ? "ch341" : "spi-ch341-usb"};
    return usbemu::run(
        chip, id, cfg, memory.get(), argv + k, "ch341a_emu", [](usbemu::Emulator&) {},
        [&](const usbemu::Counts& usb) { write_stats(chip, *memory, usb, cfg.stats); });
}
