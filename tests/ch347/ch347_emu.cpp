// A CH347 programmer emulated at the USB level, with the simulated 93C66 on
// its SPI lines through the 93xx adapter plate, for running a program
// through the real libusb without hardware.
//
// The device under umockdev (tests/usbemu/usb_emu.h) is a CH347T in mode 1
// (1a86:55db: CDC interfaces 0 and 1, the vendor interface 2 with bulk 0x06
// and 0x86 of 512 bytes), another mode of it, or a CH347F (1a86:55de, the
// vendor interface 4). The chip here (tests/ch347/spi_chip.h) runs the
// commands of each bulk OUT, every SPI bit on the chip's clock, which follows
// the wall clock: a transfer reaches the chip a wire time after it is sent
// (`wire_ns` a 512-byte packet, high-speed USB), and its answers are there
// for the host the transfer latency after the chip has run its commands.
//
//   ch347_emu [OPTIONS] -- PROGRAM [ARGS...]
//     --memory=FILE         the pager's memory (512 bytes, as --simulate=FILE)
//     --chip=t|f            a CH347T (default) or a CH347F
//     --mode=N              the CH347T's mode, 0 to 3 (default 1)
//     --firmware=HEX        the version the info command answers (default 0544)
//     --sample-late         the engine reads MISO at SK's fall, not its rise
//     --one-command         the chip runs only the first command of a transfer
//     --stale=N             N bytes of stale answer wait on bulk IN at the start
//     --latency-us=N        each transfer's answers reach the host N us later
//     --unplug-after=N      the chip vanishes at bulk OUT transfer N + 1
//     --kernel-driver=K     none (default), detachable or stuck: a kernel
//                           driver (ch34x_pis) holds the vendor interface
//     --deny-access         the device node cannot be opened (EACCES)
//     --no-device           the testbed has no USB device at all
//     --no-pager            no pager on the plate: DO floats high (pulled up)
//     --part=fast|slow      the AC class the memory checks its bus against
//     --write-cycle-us=N    the memory's write cycle (default 3000)
//     --also=VID:PID:BCD[:SERIAL]
//                           a further device on the bus (/dev/bus/usb/001/003
//                           for the first), seen and driven by nothing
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

#include "ch347/spi_chip.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "usbemu/emu_main.h"
#include "usbemu/usb_emu.h"

using namespace pager;
using usbemu::parse_uint;
using usbemu::wall_ns;

namespace {

// The chip's own facts, kept apart from the program's.
constexpr std::uint16_t vendor = 0x1a86;
constexpr std::uint16_t t_products[4] = {0x55da, 0x55db, 0x55dc, 0x55dd};
constexpr std::uint16_t f_product = 0x55de;
constexpr unsigned ep_out = 0x06, ep_in = 0x86;
// One 512-byte packet on high-speed USB, with its token and handshake.
constexpr std::uint64_t wire_ns = 10'000;
constexpr std::size_t packet_bytes = 512;

struct Config {
    std::string memory;
    hw::Geometry memory_part = hw::pager_memory; // the part on the SPI lines
    bool ch347f = false;
    unsigned mode = 1;
    std::uint16_t firmware = 0x0544;
    bool sample_late = false, one_command = false, no_pager = false, no_loopback = false;
    std::size_t stale = 0;
    std::uint64_t latency_ns = 0;
    std::string stats;
    const hw::Timing* part = &hw::slow;
    std::uint64_t write_cycle_us = Eeprom93C66::default_write_cycle_us;
    std::uint64_t clock_factor = 1;
    usbemu::Options usb;
};

class Ch347 final : public usbemu::Chip {
  public:
    Ch347(const Config& c, Eeprom93C66* memory)
        : cfg_(c), spi(c.no_pager ? nullptr : memory, c.firmware, c.ch347f), start_ns_(wall_ns()) {
        spi.sample_late = c.sample_late;
        spi.one_command = c.one_command;
        if (c.stale) answers_.push(std::vector<std::uint8_t>(c.stale, 0x5A), 0);
    }
    Config cfg_;
    ch347::emu::SpiChip spi;
    std::uint64_t transfers = 0, spi_busy_ns = 0;

    int control(const usbemu::Setup& s, std::uint8_t* data, int room, int& actual) override {
        if (s.type == 0xC0 && s.request == 0x5F) { // the firmware version
            const std::uint8_t v[2] = {std::uint8_t(cfg_.firmware),
                                       std::uint8_t(cfg_.firmware >> 8)};
            actual = std::min(room, 2);
            std::memcpy(data, v, std::size_t(actual));
            return 0;
        }
        return -EPIPE;
    }

    std::uint64_t bulk_out(unsigned endpoint, const std::uint8_t* b, std::size_t n) override {
        if (endpoint != ep_out) return 0;
        ++transfers;
        const std::uint64_t submitted = wall_ns() - start_ns_;
        const std::uint64_t packets = (n + packet_bytes - 1) / packet_bytes;
        now_ns_ = std::max(now_ns_, submitted + packets * wire_ns);
        const std::uint64_t began = now_ns_;
        std::vector<std::uint8_t> answer;
        spi.run(b, n, now_ns_, answer);
        spi_busy_ns += now_ns_ - began;
        if (!answer.empty()) answers_.push(answer, start_ns_ + now_ns_ + wire_ns + cfg_.latency_ns);
        return start_ns_ + submitted + packets * wire_ns + cfg_.latency_ns;
    }

    // What has come in by `now`, as much as the transfer takes.
    bool fill_in(unsigned endpoint, std::uint8_t* buf, int length, int& actual, std::uint64_t,
                 std::uint64_t now) override {
        if (endpoint != ep_in || !answers_.there(now)) return false;
        actual = answers_.take_stream(buf, length, now);
        return true;
    }

  private:
    usbemu::Answers answers_;
    std::uint64_t start_ns_;
    std::uint64_t now_ns_ = 0;
};

// Descriptors: the device, then one configuration of `interfaces`.
struct Endpoint {
    std::uint8_t address, type; // 2 bulk, 3 interrupt
    std::uint16_t size;
};
std::vector<std::uint8_t> interface(std::uint8_t number, std::uint8_t cls,
                                    const std::vector<Endpoint>& eps) {
    std::vector<std::uint8_t> d{9, 4, number, 0, std::uint8_t(eps.size()), cls, 0, 0, 0};
    for (const Endpoint& e : eps) {
        const std::vector<std::uint8_t> ep{7,
                                           5,
                                           e.address,
                                           e.type,
                                           std::uint8_t(e.size),
                                           std::uint8_t(e.size >> 8),
                                           std::uint8_t(e.type == 3 ? 1 : 0)};
        d.insert(d.end(), ep.begin(), ep.end());
    }
    return d;
}

std::vector<std::uint8_t> descriptors(std::uint16_t product, bool ch347f, unsigned mode) {
    std::vector<std::vector<std::uint8_t>> ifs;
    auto uart = [&](std::uint8_t comm, std::uint8_t irq, std::uint8_t data) {
        ifs.push_back(interface(comm, 2, {{irq, 3, 64}}));
        ifs.push_back(interface(std::uint8_t(comm + 1), 10,
                                {{data, 2, 512}, {std::uint8_t(data | 0x80), 2, 512}}));
    };
    const std::vector<Endpoint> vendor_eps{{ep_in, 2, 512}, {ep_out, 2, 512}};
    if (ch347f) {
        uart(0, 0x81, 0x02);
        uart(2, 0x83, 0x04);
        ifs.push_back(interface(4, 0xFF, vendor_eps));
    } else if (mode == 0) {
        uart(0, 0x81, 0x02);
        uart(2, 0x83, 0x04);
    } else if (mode == 2) {
        ifs.push_back(interface(0, 3, {{0x84, 3, 512}, {0x04, 3, 512}}));
        ifs.push_back(interface(1, 3, {{0x86, 3, 512}, {0x06, 3, 512}}));
    } else {
        ifs.push_back(interface(0, 2, {{0x83, 3, 64}}));
        ifs.push_back(interface(1, 10, {{0x04, 2, 512}, {0x84, 2, 512}}));
        ifs.push_back(interface(2, 0xFF, vendor_eps));
    }
    std::size_t total = 9;
    for (const auto& i : ifs)
        total += i.size();
    std::vector<std::uint8_t> d{18,
                                1,
                                0x00,
                                0x02,
                                0xEF,
                                2,
                                1,
                                64,
                                0x86,
                                0x1a,
                                std::uint8_t(product),
                                std::uint8_t(product >> 8),
                                0x44,
                                0x05,
                                1,
                                2,
                                0,
                                1};
    const std::vector<std::uint8_t> cfg{
        9,    2,  std::uint8_t(total), std::uint8_t(total >> 8), std::uint8_t(ifs.size()), 1, 0,
        0x80, 250};
    d.insert(d.end(), cfg.begin(), cfg.end());
    for (const auto& i : ifs)
        d.insert(d.end(), i.begin(), i.end());
    return d;
}

void write_stats(const Ch347& chip, const Eeprom93C66& memory, const usbemu::Counts& usb,
                 const std::string& path) {
    if (path.empty()) return;
    std::ofstream f(path);
    f << "out_transfers " << usb.out_transfers << "\nout_urbs " << usb.out_urbs << "\nin_urbs "
      << usb.in_urbs << "\ncontrol " << usb.control << "\ncommands " << chip.spi.commands
      << "\nbytes_shifted " << chip.spi.bytes_shifted << "\ndropped " << chip.spi.dropped
      << "\nafter_gpio " << chip.spi.after_gpio << "\nunknown " << chip.spi.unknown << "\nbroken "
      << chip.spi.broken << "\nconfigured " << chip.spi.configured << "\nclock_hz "
      << chip.spi.clock_hz() << "\ncs_active_high " << chip.spi.cs_active_high() << "\nspi_busy_us "
      << chip.spi_busy_ns / 1000 << "\n";
    usbemu::write_memory_stats(f, memory);
}

} // namespace

int main(int argc, char** argv) {
    Config cfg;
    const int k = usbemu::parse_options(
        argc, argv, "ch347_emu", cfg, [&cfg](const usbemu::Option& o, std::string&) {
            const std::string& name = o.name;
            const std::string& val = o.value;
            std::uint64_t n = 0;
            if (name == "--chip" && (val == "t" || val == "f"))
                cfg.ch347f = val == "f";
            else if (name == "--mode" && parse_uint(val, n) && n <= 3)
                cfg.mode = unsigned(n);
            else if (name == "--firmware" && parse_uint(val, n, 16) && n <= 0xFFFF)
                cfg.firmware = std::uint16_t(n);
            else if (o.word == "--sample-late")
                cfg.sample_late = true;
            else if (o.word == "--one-command")
                cfg.one_command = true;
            else if (name == "--stale" && parse_uint(val, n) && n <= 512)
                cfg.stale = n;
            else if (name == "--unplug-after" && parse_uint(val, n) && n > 0)
                cfg.usb.unplug_after_out = n;
            else if (o.word == "--no-pager")
                cfg.no_pager = true;
            else
                return false;
            return true;
        });
    if (k == 0) return 99;

    std::unique_ptr<MemoryFile> file;
    const std::unique_ptr<Eeprom93C66> memory = usbemu::open_memory("ch347_emu", cfg, file);
    if (!memory) return 99;

    Ch347 chip(cfg, memory.get());
    const std::uint16_t product = cfg.ch347f ? f_product : t_products[cfg.mode];
    usbemu::Identity id{vendor,
                        product,
                        0x0544,
                        "wch.cn",
                        cfg.ch347f ? "USB To UART+SPI+I2C+JTAG" : "USB To UART+SPI+I2C",
                        "",
                        descriptors(product, cfg.ch347f, cfg.mode),
                        "ch34x_pis",
                        cfg.ch347f ? 4u : 2u,
                        "480"};
    return usbemu::run(
        chip, id, cfg, memory.get(), argv + k, "ch347_emu", [](usbemu::Emulator&) {},
        [&](const usbemu::Counts& usb) { write_stats(chip, *memory, usb, cfg.stats); });
}
