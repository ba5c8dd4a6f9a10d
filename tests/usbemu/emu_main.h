// What the USB emulators share (tests/ftdi/ftdi_emu.cpp,
// tests/ch341a/ch341a_emu.cpp, tests/ch347/ch347_emu.cpp): the usage line,
// the loop over the options before "--" with the options every emulator
// takes, the memory behind the pins, the answers on their way to the host,
// the run of the program, and the memory's lines at the end of the --stats
// file.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "usbemu/usb_emu.h"

namespace usbemu {

// Prints "PROGRAM: WHY" and the usage line; returns the emulator's own status, 99.
inline int usage(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\nusage: %s [OPTIONS] -- PROGRAM [ARGS...]\n", program, why.c_str(),
                 program);
    return 99;
}

// A device that is seen and not driven: its descriptors (and a serial, when
// given) answered, every other request stalled, nothing on its endpoints.
class Bystander final : public Chip {
  public:
    int control(const Setup&, std::uint8_t*, int, int&) override { return -EPIPE; }
    std::uint64_t bulk_out(unsigned, const std::uint8_t*, std::size_t) override { return 0; }
    bool fill_in(unsigned, std::uint8_t*, int, int&, std::uint64_t, std::uint64_t) override {
        return false;
    }
};

// "VID:PID:BCD[:SERIAL]" as a device's identity: one vendor interface with
// two bulk endpoints; nullopt when the text is not of that form.
inline std::optional<Identity> bystander_identity(const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t colon = text.find(':', at);
        parts.push_back(text.substr(at, colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    std::uint64_t ids[3] = {};
    if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
    for (int k = 0; k < 3; ++k)
        if (!parse_uint(parts[std::size_t(k)], ids[k], 16) || ids[k] > 0xFFFF) return std::nullopt;
    Identity id;
    id.vendor = std::uint16_t(ids[0]);
    id.product = std::uint16_t(ids[1]);
    id.bcd = std::uint16_t(ids[2]);
    id.manufacturer = "bystander";
    id.product_name = "bystander";
    if (parts.size() == 4) id.serial = parts[3];
    const auto lo = [](std::uint64_t v) { return std::uint8_t(v); };
    const auto hi = [](std::uint64_t v) { return std::uint8_t(v >> 8); };
    id.descriptors = {
        18, 1, 0x00, 0x02, 0, 0, 0, 64, lo(ids[0]), hi(ids[0]), lo(ids[1]), hi(ids[1]), lo(ids[2]),
        hi(ids[2]), 1, 2, std::uint8_t(id.serial.empty() ? 0 : 3), 1,
        // configuration: one interface, bus powered 100 mA
        9, 2, 32, 0, 1, 1, 0, 0x80, 50,
        // interface 0: vendor class, two bulk endpoints
        9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0, 7, 5, 0x81, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0};
    return id;
}

// The bystanders of o.also, joined to `main`'s testbed; kept while it runs.
struct Bystanders {
    std::vector<std::unique_ptr<Bystander>> chips;
    std::vector<std::unique_ptr<Emulator>> devices;
    void join(Emulator& main, const Options& o) {
        for (const std::string& text : o.also) {
            chips.push_back(std::make_unique<Bystander>());
            devices.push_back(
                std::make_unique<Emulator>(*chips.back(), *bystander_identity(text), Options{}));
            main.also(*devices.back());
        }
    }
};

// One option word: the whole word, its name (before '=') and its value (after).
struct Option {
    std::string word, name, value;
};

// Reads the options before "--" into cfg: --memory, --latency-us,
// --kernel-driver, --deny-access, --no-device, --no-loopback, --part,
// --memory-part (93c46 to 93c86, -x8 after it), --write-cycle-us,
// --clock-factor, --signal-at=N (SIGTERM to the program as bulk OUT transfer
// N arrives; with --signal-from-cycle=K, N counted from the transfer in which
// the memory has completed K write cycles) and --stats here, every other through
// own(option, err), which returns true for one it took and false for one it
// does not (with err set: the reason it refuses it). Returns the index in argv
// of the program to run, or 0 once usage has been printed.
template <class Config, class Own>
int parse_options(int argc, char** argv, const char* program, Config& cfg, Own own) {
    int k = 1;
    for (; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--") {
            ++k;
            break;
        }
        auto eq = a.find('=');
        Option opt{a, a.substr(0, eq), eq == std::string::npos ? "" : a.substr(eq + 1)};
        const std::string& name = opt.name;
        const std::string& val = opt.value;
        std::uint64_t n = 0;
        std::string err;
        if (name == "--memory")
            cfg.memory = val;
        else if (name == "--latency-us" && parse_uint(val, n))
            cfg.latency_ns = n * 1000;
        else if (name == "--kernel-driver" &&
                 (val == "none" || val == "detachable" || val == "stuck"))
            cfg.usb.kernel_driver = val;
        else if (a == "--deny-access")
            cfg.usb.deny_access = true;
        else if (a == "--no-device")
            cfg.usb.no_device = true;
        else if (a == "--no-loopback")
            cfg.no_loopback = true;
        else if (name == "--part" && (val == "fast" || val == "slow"))
            cfg.part = val == "fast" ? &pager::hw::fast : &pager::hw::slow;
        else if (name == "--memory-part" && pager::geometry_named(val))
            cfg.memory_part = *pager::geometry_named(val);
        else if (name == "--write-cycle-us" && parse_uint(val, n) && n > 0)
            cfg.write_cycle_us = n;
        else if (name == "--clock-factor" && parse_uint(val, n) && n > 0)
            cfg.clock_factor = n;
        else if (name == "--stats")
            cfg.stats = val;
        else if (name == "--also" && bystander_identity(val))
            cfg.usb.also.push_back(val);
        else if (name == "--signal-at" && parse_uint(val, n) && n > 0)
            cfg.usb.signal_at_out = n;
        else if (name == "--signal-from-cycle" && parse_uint(val, n))
            cfg.usb.signal_from_cycle = n;
        else if (!own(opt, err)) {
            usage(program, err.empty() ? "bad option '" + a + "'" : err);
            return 0;
        }
    }
    if (k >= argc) {
        usage(program, "no program to run");
        return 0;
    }
    return k;
}

// The memory behind the pins: cfg.memory's file in file (none when it names
// none) and the part of cfg's class on it. Null once usage has been printed
// (the file cannot be opened).
template <class Config>
std::unique_ptr<pager::Eeprom93C66> open_memory(const char* program, const Config& cfg,
                                                std::unique_ptr<pager::MemoryFile>& file) {
    if (!cfg.memory.empty()) {
        std::string err;
        file = pager::MemoryFile::open(cfg.memory, err, cfg.memory_part.bytes());
        if (!file) {
            usage(program, err);
            return nullptr;
        }
    }
    auto memory =
        std::make_unique<pager::Eeprom93C66>(file ? file->bytes() : nullptr, pager::EepromFaults{},
                                             cfg.write_cycle_us, cfg.part, cfg.memory_part);
    memory->set_sink(file.get());
    return memory;
}

// A chip's answers on their way to the host, oldest first: each the bytes of
// an IN packet and the wall time (wall_ns) it is there.
class Answers {
  public:
    void push(std::vector<std::uint8_t> bytes, std::uint64_t there_ns) {
        q_.push_back({std::move(bytes), there_ns});
    }
    // The oldest is there by `now`.
    bool there(std::uint64_t now) const { return !q_.empty() && q_.front().there_ns <= now; }
    // The oldest whole into buf, room for `length` (what does not fit is
    // lost, as in a short transfer): the bytes put.
    int take_packet(std::uint8_t* buf, int length) {
        const std::vector<std::uint8_t>& a = q_.front().bytes;
        const int n = std::min<int>(length, int(a.size()));
        std::memcpy(buf, a.data(), std::size_t(n));
        q_.pop_front();
        return n;
    }
    // The bytes of those there by `now` into buf, as many as `length` takes;
    // the rest of one taken in part stays first: the bytes put.
    int take_stream(std::uint8_t* buf, int length, std::uint64_t now) {
        int actual = 0;
        while (there(now) && actual < length) {
            std::vector<std::uint8_t>& a = q_.front().bytes;
            const int n = std::min<int>(length - actual, int(a.size()));
            std::memcpy(buf + actual, a.data(), std::size_t(n));
            actual += n;
            a.erase(a.begin(), a.begin() + n);
            if (a.empty()) q_.pop_front();
        }
        return actual;
    }

  private:
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::uint64_t there_ns;
    };
    std::deque<Answer> q_;
};

// Runs the program at `argv` on `chip`'s device (`id`, the options of
// cfg.usb, the bystanders of --also beside it), the write cycles of `memory`
// counted for --signal-from-cycle; `ready` sees the emulator before the
// program starts, `stats` its counts once the program has run (not when the
// emulator itself failed). Returns the program's status, or 99.
template <class Config, class Ready, class Stats>
int run(Chip& chip, const Identity& id, Config& cfg, const pager::Eeprom93C66* memory, char** argv,
        const char* program, Ready ready, Stats stats) {
    cfg.usb.cycles_done = [memory] { return memory ? memory->cycles_completed() : 0; };
    Emulator usb(chip, id, cfg.usb);
    Bystanders bystanders;
    bystanders.join(usb, cfg.usb);
    ready(usb);
    const int status = usb.run(argv, program);
    if (status != 99) stats(usb.counts());
    return status;
}

// The --stats file's last lines: the memory's write cycles, whether it was
// left write-enabled, and AC limits broken.
inline void write_memory_stats(std::ostream& f, const pager::Eeprom93C66& memory) {
    f << "write_cycles " << memory.cycles_completed() << "\nwrite_enabled "
      << memory.write_enabled() << "\nviolations " << memory.violations() << "\n";
    if (memory.violations()) f << "violation_summary " << memory.violation_summary() << "\n";
}

} // namespace usbemu
