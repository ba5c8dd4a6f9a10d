// An FT232R emulated at the USB level, with the simulated 93C66 wired behind
// its bit-bang pins, for running the built pagerprog through the real libftdi1
// and libusb without hardware.
//
// umockdev's testbed shows libusb one USB device (sysfs attributes and
// descriptors of an FT232R, 0403:6001) and hands every ioctl on its usbfs node
// /dev/bus/usb/001/002 to this process: claims, the FTDI vendor requests
// (reset, purge, baud rate, latency timer, bit mode) and the bulk URBs. In
// synchronous bit-bang mode each byte of a bulk OUT sets the pins for one
// period of the bit-bang clock (16 times the programmed rate) and is answered
// on bulk IN by the pins just before it took effect, two status bytes heading
// every 64-byte packet. The program runs as a child under umockdev's preload.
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
//     --no-device           the testbed has no USB device at all
//     --product=PID --bcd=BCD --serial=S   the device's ids (default FT232R)
//     --part=fast|slow      the AC class the memory checks its bus against
//                           (default slow)
//     --write-cycle-us=N    the memory's write cycle (default 3000)
//     --clock-factor=N      the chip clocks its pins N times faster than the
//                           data sheets give (to see the AC checks bite)
//     --stats=FILE          counts of the session, "key value" lines, at the end
// Exit status: the program's (128 + signal if one ended it); 99 on a setup
// failure of the emulator itself.
#include <glib.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <ftw.h>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ftdi/pins.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"

using namespace pager;

namespace {

std::uint64_t wall_ns() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// The client's memory as umockdev copied it here.
template <class T> T* as(guint8* data) {
    return reinterpret_cast<T*>(data);
}

struct Config {
    std::string memory;
    ftdi::PinMap pins;
    std::uint64_t latency_ns = 0;
    std::uint64_t unplug_after = 0; // 0: never
    std::string kernel_driver = "none";
    bool deny_access = false;
    bool no_loopback = false;
    bool no_device = false;
    std::uint16_t product = 0x6001, bcd = 0x0600;
    std::string serial = "PGR00001";
    std::string stats;
    const hw::Timing* part = &hw::slow; // the AC class the memory checks
    std::uint64_t write_cycle_us = Eeprom93C66::default_write_cycle_us;
    std::uint64_t clock_factor = 1; // the chip clocks this many times faster
};

struct Stats {
    std::uint64_t out_urbs = 0; // bulk OUT: one per exchange
    std::uint64_t out_bytes = 0;
    std::uint64_t quiet_out_urbs = 0; // bulk OUT whose bytes hold the pins as they are
    std::uint64_t in_urbs = 0;        // bulk IN reaped, status-only ones too
    std::uint64_t control = 0;
    std::uint64_t bitbang_bytes = 0;
};

struct Pending {
    UMockdevIoctlData* urb;  // owned reference
    UMockdevIoctlData* data; // its resolved buffer, owned
    bool in;                 // a bulk IN waiting for answers
    std::uint64_t submitted_ns;
    int status = 0;
};

class Ft232r {
  public:
    explicit Ft232r(const Config& c) : cfg_(c) {}
    Config cfg_;
    Stats stats;
    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<Eeprom93C66> memory;
    UMockdevTestbed* testbed = nullptr;

    bool driver_bound = false;
    bool gone = false;
    std::uint8_t mode = 0, direction = 0, out = 0;
    unsigned latency_timer_ms = 16;
    std::uint64_t byte_ps = 0;       // one bit-bang period, in picoseconds
    std::uint64_t now_ps = 0;        // the chip's bit-bang time
    std::uint64_t clock_free_ns = 0; // wall time the chip is done with what it has
    std::deque<std::pair<std::uint8_t, std::uint64_t>> answers; // byte, wall time it is there
    std::deque<Pending> pending;

    std::uint8_t pins_now() {
        const ftdi::PinMap& m = cfg_.pins;
        std::uint8_t inputs = 0xFF; // the chip's pull-ups
        auto set = [&](ftdi::Line l, bool level) {
            if (level)
                inputs |= m.bit(l);
            else
                inputs &= std::uint8_t(~m.bit(l));
        };
        if (!cfg_.no_loopback) set(ftdi::Line::loop_in, out & m.bit(ftdi::Line::loop_out));
        if (memory) set(ftdi::Line::dout, memory->sample_do(now_ps / 1000));
        return std::uint8_t((out & direction) | (inputs & ~direction));
    }

    void apply(std::uint8_t b) {
        out = b;
        const ftdi::PinMap& m = cfg_.pins;
        auto level = [&](ftdi::Line l) { return bool(out & direction & m.bit(l)); };
        if (memory)
            memory->drive(level(ftdi::Line::cs), level(ftdi::Line::sk), level(ftdi::Line::di),
                          now_ps / 1000);
    }

    // The chip clocks the bytes out in real time too, one period each, from
    // when they arrive or it is done with the last ones; their answers reach
    // the host the exchange latency after the last byte.
    void bitbang(const std::uint8_t* b, std::size_t n) {
        const std::uint64_t period_ns = (byte_ps ? byte_ps : 2'000'000) / 1000;
        clock_free_ns = std::max(clock_free_ns, wall_ns()) + n * period_ns;
        const std::uint64_t there = clock_free_ns + cfg_.latency_ns;
        for (std::size_t k = 0; k < n; ++k) {
            if (cfg_.unplug_after && stats.bitbang_bytes >= cfg_.unplug_after) {
                unplug();
                return;
            }
            ++stats.bitbang_bytes;
            if (mode == 0x04) answers.emplace_back(pins_now(), there);
            apply(b[k]);
            now_ps += byte_ps ? byte_ps : 2'000'000;
        }
    }

    void unplug() {
        if (gone) return;
        gone = true; // every ioctl from now on fails with ENODEV, as on a pulled device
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
        double baud = base / divisor;
        byte_ps = std::uint64_t(1e12 / (16 * baud * cfg_.clock_factor) + 0.5);
    }
};

Ft232r* chip;

std::vector<std::uint8_t> descriptors(const Config& c) {
    return {18, 1, 0x00, 0x02, 0, 0, 0, 8, 0x03, 0x04, std::uint8_t(c.product),
            std::uint8_t(c.product >> 8), std::uint8_t(c.bcd), std::uint8_t(c.bcd >> 8), 1, 2, 3, 1,
            // configuration: one interface, bus powered 90 mA
            9, 2, 32, 0, 1, 1, 0, 0xA0, 45,
            // interface 0: vendor class, two bulk endpoints
            9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x81, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0};
}

std::vector<std::uint8_t> string_descriptor(const std::string& s) {
    std::vector<std::uint8_t> d{std::uint8_t(2 + 2 * s.size()), 3};
    for (char ch : s) {
        d.push_back(std::uint8_t(ch));
        d.push_back(0);
    }
    return d;
}

// A control transfer: the setup packet at `b`, its data stage after it.
int control(std::uint8_t* b, int length, int& actual) {
    ++chip->stats.control;
    const unsigned type = b[0], request = b[1], value = b[2] | b[3] << 8, index = b[4] | b[5] << 8,
                   wlength = b[6] | b[7] << 8;
    std::uint8_t* data = b + 8;
    const int room = std::min<int>(int(wlength), length - 8);
    actual = 0;
    auto reply = [&](const std::vector<std::uint8_t>& d) {
        actual = std::min<int>(room, int(d.size()));
        std::memcpy(data, d.data(), std::size_t(actual));
    };
    if (type == 0x80 && request == 6) { // GET_DESCRIPTOR
        unsigned kind = value >> 8, n = value & 0xFF;
        std::vector<std::uint8_t> all = descriptors(chip->cfg_);
        if (kind == 1)
            reply({all.begin(), all.begin() + 18});
        else if (kind == 2)
            reply({all.begin() + 18, all.end()});
        else if (kind == 3 && n == 0)
            reply({4, 3, 0x09, 0x04});
        else if (kind == 3 && n == 1)
            reply(string_descriptor("FTDI"));
        else if (kind == 3 && n == 2)
            reply(string_descriptor("FT232R USB UART"));
        else if (kind == 3 && n == 3)
            reply(string_descriptor(chip->cfg_.serial));
        else
            return -EPIPE;
        return 0;
    }
    if (type == 0x40) { // FTDI vendor requests, device to chip
        switch (request) {
        case 0: // reset, purge
            if (value == 0 || value == 1) chip->answers.clear();
            return 0;
        case 3:
            chip->set_rate(value, index);
            return 0;
        case 9:
            chip->latency_timer_ms = value & 0xFF ? value & 0xFF : 1;
            return 0;
        case 0x0B:
            chip->direction = std::uint8_t(value & 0xFF);
            chip->mode = std::uint8_t(value >> 8);
            chip->answers.clear();
            return 0;
        default:
            return 0; // modem, flow control, data bits, event chars: no part in bit-bang
        }
    }
    if (type == 0xC0) {
        if (request == 0x0A)
            reply({std::uint8_t(chip->latency_timer_ms)});
        else if (request == 0x0C)
            reply({chip->pins_now()});
        else if (request == 0x05)
            reply({0x31, 0x60});
        else
            return -EPIPE;
        return 0;
    }
    return -EPIPE;
}

// Fills a bulk IN with what answers are there by now, two status bytes per
// 64-byte packet; false while the host must still wait.
bool fill_in(Pending& p, std::uint64_t now) {
    auto* urb = as<usbdevfs_urb>(p.urb->data);
    auto* buf = as<std::uint8_t>(p.data->data);
    const bool ready = !chip->answers.empty() && chip->answers.front().second <= now;
    if (!ready && now - p.submitted_ns < std::uint64_t(chip->latency_timer_ms) * 1'000'000)
        return false;
    int at = 0;
    while (at + 2 <= urb->buffer_length) {
        buf[at++] = 0x31;
        buf[at++] = 0x60;
        int room = std::min(62, urb->buffer_length - at);
        int k = 0;
        while (k < room && !chip->answers.empty() && chip->answers.front().second <= now) {
            buf[at++] = chip->answers.front().first;
            chip->answers.pop_front();
            ++k;
        }
        if (k < 62) break; // a short packet ends the transfer
    }
    urb->actual_length = at;
    urb->status = 0;
    ++chip->stats.in_urbs;
    return true;
}

void complete(UMockdevIoctlClient* client, long result, int err) {
    umockdev_ioctl_client_complete(client, result, err);
}

gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    if (chip->gone && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
        complete(client, -1, ENODEV);
        return TRUE;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
        *as<guint32>(d->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        g_object_unref(d);
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER: {
        if (!chip->driver_bound) {
            complete(client, -1, ENODATA);
            return TRUE;
        }
        UMockdevIoctlData* d =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), &error);
        auto* g = as<usbdevfs_getdriver>(d->data);
        std::snprintf(g->driver, sizeof g->driver, "ftdi_sio");
        g_object_unref(d);
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_IOCTL: { // the kernel driver's disconnect
        if (!chip->driver_bound) {
            complete(client, -1, ENODATA);
        } else if (chip->cfg_.kernel_driver == "stuck") {
            complete(client, -1, EBUSY);
        } else {
            chip->driver_bound = false;
            complete(client, 0, 0);
        }
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
        unsigned iface = d ? *as<guint32>(d->data) : 0;
        if (d) g_object_unref(d);
        if (iface != 0)
            complete(client, -1, ENOENT);
        else if (chip->driver_bound)
            complete(client, -1, EBUSY);
        else
            complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
    case USBDEVFS_CLEAR_HALT:
        complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* u = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
        auto* urb = as<usbdevfs_urb>(u->data);
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(u, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                           std::size_t(urb->buffer_length), &error);
        auto* b = as<std::uint8_t>(d->data);
        Pending p{u, d, false, wall_ns()};
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            int actual = 0;
            p.status = control(b, urb->buffer_length, actual);
            urb->actual_length = actual;
            urb->status = p.status;
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x02) {
            ++chip->stats.out_urbs;
            chip->stats.out_bytes += std::size_t(urb->buffer_length);
            bool quiet = urb->buffer_length > 0;
            for (int k = 0; k < urb->buffer_length; ++k)
                if (b[k] != chip->out) quiet = false;
            if (quiet) ++chip->stats.quiet_out_urbs;
            chip->bitbang(b, std::size_t(urb->buffer_length));
            urb->actual_length = urb->buffer_length;
            urb->status = 0;
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x81) {
            p.in = true;
        } else {
            g_object_unref(d);
            g_object_unref(u);
            complete(client, -1, EINVAL);
            return TRUE;
        }
        chip->pending.push_back(p);
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        // libusb cancels only on a timeout, and only bulk IN can wait here:
        // the oldest waiting IN ends as cancelled.
        for (auto it = chip->pending.begin(); it != chip->pending.end(); ++it)
            if (it->in) {
                auto* urb = as<usbdevfs_urb>(it->urb->data);
                urb->status = -ENOENT;
                urb->actual_length = 0;
                it->in = false;
                break;
            }
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        const std::uint64_t now = wall_ns();
        for (auto it = chip->pending.begin(); it != chip->pending.end(); ++it) {
            if (it->in && !chip->gone && !fill_in(*it, now)) continue;
            if (chip->gone) {
                // Gone: what was in flight ends as the kernel ends it.
                auto* urb = as<usbdevfs_urb>(it->urb->data);
                urb->status = -ESHUTDOWN;
                urb->actual_length = 0;
            }
            Pending p = *it;
            chip->pending.erase(it);
            UMockdevIoctlData* ptr = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), &error);
            umockdev_ioctl_data_set_ptr(ptr, 0, p.urb);
            g_object_unref(ptr);
            g_object_unref(p.data);
            g_object_unref(p.urb);
            complete(client, 0, 0);
            return TRUE;
        }
        complete(client, -1, chip->gone ? ENODEV : EAGAIN);
        return TRUE;
    }
    default:
        complete(client, -1, ENOTTY);
        return TRUE;
    }
}

// Root without the powers to override file modes, for itself and whatever
// it runs: out of the bounding set, so an exec does not bring them back.
bool drop_dac_override() {
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// Whether a child could: tried in a child of its own.
bool can_drop_dac_override() {
    pid_t p = fork();
    if (p == 0) _exit(drop_dac_override() ? 0 : 1);
    int st = 0;
    return p > 0 && waitpid(p, &st, 0) == p && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Lets an unprivileged program see the testbed: every folder searchable,
// every file readable (the device node aside).
void open_to_all(const char* root) {
    nftw(
        root,
        [](const char* path, const struct stat* st, int, FTW*) {
            chmod(path, st->st_mode | (S_ISDIR(st->st_mode) ? 0555 : 0444) |
                            (S_ISSOCK(st->st_mode) ? 0222 : 0));
            return 0;
        },
        16, FTW_PHYS);
}

bool parse_uint(const std::string& s, std::uint64_t& out, int base = 10) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &end, base);
    return !errno && end && !*end;
}

int usage(const std::string& why) {
    std::fprintf(stderr, "ftdi_emu: %s\nusage: ftdi_emu [OPTIONS] -- PROGRAM [ARGS...]\n",
                 why.c_str());
    return 99;
}

void write_stats(const std::string& path) {
    if (path.empty()) return;
    std::ofstream f(path);
    const Stats& s = chip->stats;
    f << "out_urbs " << s.out_urbs << "\nout_bytes " << s.out_bytes << "\nquiet_out_urbs "
      << s.quiet_out_urbs << "\nin_urbs " << s.in_urbs << "\ncontrol " << s.control
      << "\nbitbang_bytes " << s.bitbang_bytes << "\nbyte_ns " << chip->byte_ps / 1000
      << "\nlatency_timer_ms " << chip->latency_timer_ms << "\nwrite_cycles "
      << chip->memory->cycles_completed() << "\nviolations " << chip->memory->violations() << "\n";
    if (chip->memory->violations())
        f << "violation_summary " << chip->memory->violation_summary() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    Config cfg;
    int k = 1;
    for (; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--") {
            ++k;
            break;
        }
        auto eq = a.find('=');
        std::string name = a.substr(0, eq), val = eq == std::string::npos ? "" : a.substr(eq + 1);
        std::uint64_t n = 0;
        std::string err;
        if (name == "--memory")
            cfg.memory = val;
        else if (name == "--pins") {
            auto m = ftdi::parse_pins(val, err);
            if (!m) return usage(err);
            cfg.pins = *m;
        } else if (name == "--latency-us" && parse_uint(val, n))
            cfg.latency_ns = n * 1000;
        else if (name == "--unplug-after" && parse_uint(val, n))
            cfg.unplug_after = n;
        else if (name == "--kernel-driver" &&
                 (val == "none" || val == "detachable" || val == "stuck"))
            cfg.kernel_driver = val;
        else if (a == "--deny-access")
            cfg.deny_access = true;
        else if (a == "--no-loopback")
            cfg.no_loopback = true;
        else if (a == "--no-device")
            cfg.no_device = true;
        else if (name == "--product" && parse_uint(val, n, 16))
            cfg.product = std::uint16_t(n);
        else if (name == "--bcd" && parse_uint(val, n, 16))
            cfg.bcd = std::uint16_t(n);
        else if (name == "--serial" && !val.empty())
            cfg.serial = val;
        else if (name == "--part" && (val == "fast" || val == "slow"))
            cfg.part = val == "fast" ? &hw::fast : &hw::slow;
        else if (name == "--write-cycle-us" && parse_uint(val, n) && n > 0)
            cfg.write_cycle_us = n;
        else if (name == "--clock-factor" && parse_uint(val, n) && n > 0)
            cfg.clock_factor = n;
        else if (name == "--stats")
            cfg.stats = val;
        else
            return usage("bad option '" + a + "'");
    }
    if (k >= argc) return usage("no program to run");

    Ft232r emu(cfg);
    chip = &emu;
    emu.driver_bound = cfg.kernel_driver != "none";
    if (!cfg.memory.empty()) {
        std::string err;
        emu.file = MemoryFile::open(cfg.memory, err);
        if (!emu.file) return usage(err);
    }
    emu.memory = std::make_unique<Eeprom93C66>(emu.file ? emu.file->bytes() : nullptr,
                                               EepromFaults{}, cfg.write_cycle_us, cfg.part);
    emu.memory->set_sink(emu.file.get());

    emu.testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(emu.testbed);
    UMockdevIoctlBase* handler = nullptr;
    if (!cfg.no_device) {
        char product[8], bcd[8];
        std::snprintf(product, sizeof product, "%04x", cfg.product);
        std::snprintf(bcd, sizeof bcd, "%04x", cfg.bcd);
        gchar* sys = umockdev_testbed_add_device(
            emu.testbed, "usb", "1-1", nullptr, "busnum", "1", "devnum", "2", "idVendor", "0403",
            "idProduct", product, "bcdDevice", bcd, "serial", cfg.serial.c_str(), "manufacturer",
            "FTDI", "product", "FT232R USB UART", "bConfigurationValue", "1", "bNumConfigurations",
            "1", "speed", "12", nullptr, "DEVNAME", "/dev/bus/usb/001/002", "DEVTYPE", "usb_device",
            "BUSNUM", "001", "DEVNUM", "002", "ID_VENDOR_ID", "0403", "ID_MODEL_ID", product,
            nullptr);
        if (!sys) return usage("umockdev would not add the USB device");
        std::vector<std::uint8_t> desc = descriptors(cfg);
        umockdev_testbed_set_attribute_binary(emu.testbed, sys, "descriptors", desc.data(),
                                              gssize(desc.size()));
        g_free(sys);
        // The device node: umockdev sends its ioctls to the handler below.
        std::string dir = std::string(root) + "/dev/bus/usb/001", node = dir + "/002";
        g_mkdir_with_parents(dir.c_str(), 0755);
        if (!g_file_set_contents(node.c_str(), "", 0, nullptr))
            return usage("cannot make the device node");
        handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), nullptr);
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(emu.testbed, "/dev/bus/usb/001/002", handler, &error))
            return usage(std::string("umockdev would not attach the handler: ") + error->message);
        if (cfg.deny_access) {
            // Mode 0: only a process that overrides file modes opens it. As
            // root the program runs without that power (see below), or, where
            // it cannot be dropped, as nobody in a testbed open to all.
            chmod(node.c_str(), 0);
            if (geteuid() == 0 && !can_drop_dac_override()) {
                open_to_all(root);
                chmod(root, 01777); // libudev's monitor binds its socket there
            }
        }
    }

    std::string preload = "libumockdev-preload.so.0";
    if (const char* old = getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    pid_t child = fork();
    if (child < 0) return usage("fork failed");
    if (child == 0) {
        setenv("LD_PRELOAD", preload.c_str(), 1);
        if (cfg.deny_access && geteuid() == 0 && !drop_dac_override()) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(98);
        }
        execvp(argv[k], argv + k);
        std::fprintf(stderr, "ftdi_emu: cannot run %s: %s\n", argv[k], std::strerror(errno));
        _exit(127);
    }
    GMainContext* ctx = g_main_context_default();
    struct End {
        bool done = false;
        int status = 0;
    } end;
    g_child_watch_add(
        child,
        [](GPid, gint st, gpointer p) {
            static_cast<End*>(p)->status = st;
            static_cast<End*>(p)->done = true;
        },
        &end);
    while (!end.done)
        g_main_context_iteration(ctx, TRUE);
    const int status = end.status;
    write_stats(cfg.stats);
    if (handler) g_object_unref(handler);
    g_object_unref(emu.testbed);
    g_free(root);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
