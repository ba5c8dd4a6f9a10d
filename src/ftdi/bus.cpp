#include "ftdi/bus.h"

#include <algorithm>
#include <ftdi.h>
#include <libusb.h>

#include "backend/usb_bus.h"

namespace pager::ftdi {

namespace {
// By the device's release number, as libftdi tells the chips apart.
struct Chip {
    std::uint16_t bcd_device;
    const char* name;
    char last_interface;
};
constexpr Chip chips[] = {
    {0x0600, "FT232R", 'A'},
    {0x0900, "FT232H", 'A'},
    {0x0700, "FT2232H", 'B'},
    {0x0800, "FT4232H", 'D'},
};
// The chip of a release number; nullptr when none of these.
const Chip* chip_for(std::uint16_t bcd) {
    for (const Chip& c : chips)
        if (c.bcd_device == bcd) return &c;
    return nullptr;
}
// Without ids: the first of these found (an FT4232H is taken only when named).
constexpr std::uint16_t default_pids[] = {0x6001, 0x6014, 0x6010};

const char* const rules_fix = "install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/ "
                              "and plug the adapter in again";

struct Found {
    libusb_device* dev = nullptr;
    std::uint16_t vid = 0, pid = 0, bcd = 0;
    std::string serial;
};

// Frees libftdi's list of devices.
struct ListFree {
    void operator()(ftdi_device_list* list) const { ftdi_list_free(&list); }
};
using DeviceList = std::unique_ptr<ftdi_device_list, ListFree>;

std::ptrdiff_t default_rank(std::uint16_t pid) {
    return std::find(std::begin(default_pids), std::end(default_pids), pid) -
           std::begin(default_pids);
}

// The serial number of `dev`, or false when it cannot be read; `denied` then
// names the device if that was for lack of access.
bool read_serial(ftdi_context* ctx, libusb_device* dev, std::string& serial, std::string& denied) {
    char b[128] = {};
    if (ftdi_usb_get_strings2(ctx, dev, nullptr, 0, nullptr, 0, b, sizeof b) >= 0) {
        serial = b;
        return true;
    }
    libusb_device_handle* h = nullptr;
    if (libusb_open(dev, &h) == LIBUSB_ERROR_ACCESS) denied = usb_node(dev);
    if (h) libusb_close(h);
    return false;
}

// The devices the selector names, in the order of the default chips when no
// ids are given; `denied`: a device whose serial number could not be read
// for lack of access.
std::vector<Found> candidates(ftdi_context* ctx, ftdi_device_list* list, const Selector& sel,
                              std::string& denied) {
    std::vector<Found> found;
    for (ftdi_device_list* d = list; d; d = d->next) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(d->dev, &desc) < 0) continue;
        if (!sel.vid && default_rank(desc.idProduct) == std::ssize(default_pids)) continue;
        Found f{d->dev, desc.idVendor, desc.idProduct, desc.bcdDevice, {}};
        if (!sel.serial.empty()) {
            if (!read_serial(ctx, d->dev, f.serial, denied) || sel.serial != f.serial) continue;
        }
        found.push_back(f);
    }
    if (!sel.vid)
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return default_rank(a.pid) < default_rank(b.pid);
        });
    return found;
}

std::string not_found(const Selector& sel, const std::string& denied) {
    if (!denied.empty())
        return "permission denied on " + denied + " (its serial number cannot be read); " +
               rules_fix;
    std::string what = sel.vid ? "no USB device " + usb_ids(sel.vid, sel.pid)
                               : std::string("no FTDI adapter (FT232R, FT232H or FT2232H)");
    if (!sel.serial.empty()) what += " with serial " + sel.serial;
    return what + " found on USB; plug the adapter in" +
           (sel.vid ? ", or check its ids with lsusb" : ", or name it with --adapter=ftdi:VID:PID");
}

// The chip `f` is, with the interface the selector names; nullptr and the
// error when it cannot bit-bang or has no such interface.
const Chip* chip_of(const Found& f, const Selector& sel, const std::string& who,
                    std::string& error) {
    const Chip* chip = chip_for(f.bcd);
    if (!chip) {
        error = who + " is not an FT232R, FT232H, FT2232H or FT4232H, which the adapter needs for "
                      "synchronous bit-bang";
        return nullptr;
    }
    if (sel.interface <= chip->last_interface) return chip;
    const std::string where = std::string("the ") + chip->name + " at " + usb_node(f.dev);
    if (chip->last_interface == 'A')
        error = where + " has one interface, A; drop interface=" + sel.interface;
    else
        error = where + " has interfaces A to " + chip->last_interface + ", not " + sel.interface +
                "; name one of those";
    return nullptr;
}

// Opens it once ourselves to tell a denied device and the kernel's serial
// driver apart: libftdi reports both only as a failed open or claim. -1: it
// cannot be opened (`error` says why); else whether the kernel's driver has
// the interface.
int kernel_driver_on(const Found& f, const Selector& sel, const std::string& who,
                     std::string& error) {
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(f.dev, &h);
    if (r == LIBUSB_ERROR_ACCESS) {
        error = "permission denied on " + who + "; " + rules_fix;
        return -1;
    }
    if (r < 0) {
        error =
            "cannot open " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
        return -1;
    }
    const int iface = sel.interface ? sel.interface - 'A' : 0;
    const bool kernel_driver = libusb_kernel_driver_active(h, iface) == 1;
    libusb_close(h);
    return kernel_driver ? 1 : 0;
}

// Opens and claims the chip; libftdi detaches ftdi_sio itself (it is told to
// by default).
bool claim(ftdi_context* ctx, const Found& f, const Selector& sel, const std::string& who,
           std::string& error) {
    const int kernel_driver = kernel_driver_on(f, sel, who, error);
    if (kernel_driver < 0) return false;
    const int r = ftdi_usb_open_dev(ctx, f.dev);
    if (r == -8) {
        error = "permission denied on " + who + "; " + rules_fix;
    } else if ((r == -5 || r == -3) && kernel_driver) {
        error = who + " is held by the kernel's serial driver ftdi_sio, which could not be "
                      "detached from it; unload it with 'sudo rmmod ftdi_sio' and try again";
    } else if (r == -5 || r == -3) {
        error = who + " is in use by another program; end that program and try again";
    } else if (r < 0) {
        error = "cannot open " + who + ": " + ftdi_get_error_string(ctx) + "; plug it in again";
    }
    return r >= 0;
}

// The size of an exchange. One exchange of up to exchange_max (16384) bytes
// is one bulk OUT transfer: libftdi's write chunk (4 KiB by default) is set
// to the whole of it, and libusb on Linux cuts bulk transfers into URBs of
// 16 KiB at most where the kernel needs it. The answers come back as 64-byte
// packets of 2 status bytes and 62 answers on a full-speed chip (512 and 510
// on the H chips), so the read chunk is 265 packets, 16960 bytes, and libftdi
// submits its IN transfer again until every answer is in. The read is
// submitted before the write, so answers drain from the first byte on.
//
// The chip's buffers set no limit of their own: an FT232R holds 128 bytes
// from the host and 256 answers for it, and in synchronous bit-bang it
// clocks a byte out only while its answer has room; the host's OUT packets
// wait (NAK) while the 128 bytes are full. A host late to read only stops
// the pins for a while, which lengthens the phase under way, never shortens
// one.
//
// What an exchange carries: a word read is 62 or 63 bytes of stream (27 clock
// pulses of two bytes, the DI and CS moves, its cs_low), the dummy bit of an
// answer check none more, so a read's group of twelve words (the engine's
// batch) is some 750 bytes, 1.9 ms of pins, and a whole read 16000 bytes; a
// write with its ready poll asked ahead up to poll_ahead_max samples, 16384.
bool set_up_bitbang(ftdi_context* ctx, const PinMap& pins, const std::string& who,
                    std::string& error) {
    // Answers leave the chip after 1 ms at most (the shortest latency timer),
    // not the default 16. One exchange, one bulk transfer each way (see
    // above); 2 status bytes a packet come back with the answers.
    if (ftdi_write_data_set_chunksize(ctx, exchange_max) < 0 ||
        ftdi_read_data_set_chunksize(ctx, (exchange_max / 62 + 1) * 64) < 0 ||
        ftdi_set_latency_timer(ctx, 1) < 0 ||
        ftdi_set_bitmode(ctx, pins.outputs(), BITMODE_SYNCBB) < 0 ||
        ftdi_set_baudrate(ctx, bitbang_rate) < 0 || ftdi_tcioflush(ctx) < 0) {
        error = "cannot set up bit-bang on " + who + ": " + ftdi_get_error_string(ctx) +
                "; plug it in again";
        return false;
    }
    return true;
}
} // namespace

namespace {
using Context = std::unique_ptr<ftdi_context, void (*)(ftdi_context*)>;

// libftdi's list of the devices of the ids (0, 0: its own list of FTDI ids);
// false and `problem` when USB cannot be listed.
bool find_all(Context& ctx, DeviceList& list, std::uint16_t vid, std::uint16_t pid,
              std::string& problem) {
    ctx.reset(ftdi_new());
    if (!ctx) {
        problem = "FTDI adapters: cannot reach USB: libusb would not start (is /dev/bus/usb "
                  "there?)";
        return false;
    }
    ftdi_device_list* listed = nullptr;
    if (ftdi_usb_find_all(ctx.get(), &listed, vid, pid) < 0) {
        problem = std::string("FTDI adapters: cannot list USB devices: ") +
                  ftdi_get_error_string(ctx.get());
        return false;
    }
    list.reset(listed);
    return true;
}

// "FTDI FT232R 0403:6001 serial A1 at /dev/bus/usb/001/002"; `serial` and
// `denied` as read_serial leaves them.
std::string device_name(ftdi_context* ctx, libusb_device* dev, const libusb_device_descriptor& desc,
                        std::string& serial, std::string& denied) {
    const Chip* chip = chip_for(desc.bcdDevice);
    const bool named = read_serial(ctx, dev, serial, denied);
    std::string l = "FTDI " + std::string(chip ? chip->name : "chip") + " " +
                    usb_ids(desc.idVendor, desc.idProduct);
    if (named && !serial.empty()) l += " serial " + serial;
    return l + " at " + usb_node(dev);
}
} // namespace

SearchResult search_adapters(std::span<const Selector> named) {
    SearchResult r;
    for (std::size_t k = 0; k < named.size(); ++k)
        r.looked_for += (k ? ", " : "an FTDI chip ") + format_selector(named[k]);
    std::vector<std::string> counted; // their device nodes
    for (const Selector& sel : named) {
        Context ctx(nullptr, ftdi_free);
        DeviceList list;
        std::string problem, denied;
        if (!find_all(ctx, list, sel.vid, sel.pid, problem)) {
            r.problems.push_back(problem);
            return r;
        }
        for (const Found& f : candidates(ctx.get(), list.get(), sel, denied)) {
            const std::string node = usb_node(f.dev);
            if (std::find(counted.begin(), counted.end(), node) != counted.end()) continue;
            counted.push_back(node);
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(f.dev, &desc) < 0) continue;
            std::string serial, no_access;
            const std::string name = device_name(ctx.get(), f.dev, desc, serial, no_access);
            r.hits.push_back({name, format_selector({f.vid, f.pid, serial, sel.interface})});
        }
    }
    // The chips that do not count, each with the way to count it.
    Context ctx(nullptr, ftdi_free);
    DeviceList list;
    std::string problem;
    if (!find_all(ctx, list, 0, 0, problem)) return r;
    for (ftdi_device_list* d = list.get(); d; d = d->next) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(d->dev, &desc) < 0) continue;
        if (std::find(counted.begin(), counted.end(), usb_node(d->dev)) != counted.end()) continue;
        std::string serial, denied;
        const std::string ids = usb_ids(desc.idVendor, desc.idProduct);
        r.notes.push_back(device_name(ctx.get(), d->dev, desc, serial, denied) +
                          ": not counted without an adapter named (an FTDI chip may be a serial "
                          "cable of something else); use it with --adapter=ftdi:" +
                          ids + ", or count it with 'search = ftdi:" + ids +
                          "' in the configuration file");
    }
    return r;
}

std::vector<std::string> list_adapters(std::string& problem) {
    Context owned(nullptr, ftdi_free);
    DeviceList list;
    // Vendor 0, product 0: libftdi's own list of FTDI ids.
    if (!find_all(owned, list, 0, 0, problem)) return {};
    ftdi_context* ctx = owned.get();
    std::vector<std::string> found;
    for (ftdi_device_list* d = list.get(); d; d = d->next) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(d->dev, &desc) < 0) continue;
        const Chip* chip = chip_for(desc.bcdDevice);
        std::string serial, denied;
        std::string l = device_name(ctx, d->dev, desc, serial, denied);
        const bool named = !serial.empty();
        if (!chip)
            l += ": not a chip that can bit-bang the adapter";
        else if (!denied.empty())
            l += std::string(": permission denied; ") + rules_fix;
        else
            l += ": pagerprog probe --adapter=" +
                 format_selector({desc.idVendor, desc.idProduct, named ? serial : "", 0});
        found.push_back(l);
    }
    return found;
}

FtdiBus::FtdiBus(ftdi_context* ctx, const PinMap& pins, const hw::Timing& timing)
    : StreamBus(timing), ctx_(ctx), stream_(pins, byte_ns, timing) {}

std::unique_ptr<FtdiBus> FtdiBus::open(const Selector& sel, const PinMap& pins,
                                       const hw::Timing& timing, std::string& error) {
    ftdi_context* ctx = ftdi_new();
    if (!ctx) {
        error = "cannot reach USB: libusb would not start (is /dev/bus/usb there?)";
        return nullptr;
    }
    std::unique_ptr<FtdiBus> bus(new FtdiBus(ctx, pins, timing));
    if (sel.interface) ftdi_set_interface(ctx, ftdi_interface(INTERFACE_A + (sel.interface - 'A')));
    ftdi_device_list* listed = nullptr;
    if (ftdi_usb_find_all(ctx, &listed, sel.vid, sel.pid) < 0) {
        error = std::string("cannot list USB devices: ") + ftdi_get_error_string(ctx);
        return nullptr;
    }
    const DeviceList list(listed); // freed before the bus on a failure
    std::string denied;
    const std::vector<Found> found = candidates(ctx, list.get(), sel, denied);
    if (found.empty()) {
        error = not_found(sel, denied);
        return nullptr;
    }
    const Found& f = found.front();
    const std::string who = "the FTDI adapter " + usb_ids(f.vid, f.pid) + " at " + usb_node(f.dev);
    const Chip* chip = chip_of(f, sel, who, error);
    if (!chip || !claim(ctx, f, sel, who, error) || !set_up_bitbang(ctx, pins, who, error))
        return nullptr;
    bus->description_ = std::string(chip->name) + " " + usb_ids(f.vid, f.pid);
    if (!f.serial.empty()) bus->description_ += " serial " + f.serial;
    if (!bus->check_loopback(who, error)) return nullptr;
    bus->exchanges_ = 0; // count the link's exchanges alone
    return bus;
}

// A sample reads the pins a whole period after the change before it, which
// the loopback's wire follows at once.
bool FtdiBus::check_loopback(const std::string& who, std::string& error) {
    clear();
    raise(hw::line::LOOP);
    const std::size_t high = queue(hw::status::LOOP_IN);
    lower(hw::line::LOOP);
    const std::size_t low = queue(hw::status::LOOP_IN);
    resolve();
    if (!fault_.empty()) {
        error = "cannot set up bit-bang on " + who + ": " + fault_ + "; plug it in again";
        return false;
    }
    if (sampled(high) && !sampled(low)) return true;
    const PinMap& m = stream_.map();
    error = "the " + description_ + " answers, but its loopback (" +
            wiring::pins_name(m.bit(Line::loop_out)) + " to " +
            wiring::pins_name(m.bit(Line::loop_in)) +
            ") does not: wire the pager adapter to it as the README's table shows, or give "
            "its pins with --pins";
    return false;
}

FtdiBus::~FtdiBus() {
    if (!ctx_) return;
    if (ctx_->usb_dev) {
        if (fault_.empty()) {
            stream_.clear();
            forget_poll();
            drop_samples();
            std::vector<std::uint8_t> tx = stream_.take(), rx;
            if (!tx.empty()) send(tx, rx);
            ftdi_set_bitmode(ctx_, 0, BITMODE_RESET);
        }
        ftdi_usb_close(ctx_);
    }
    ftdi_free(ctx_);
}

bool FtdiBus::transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder) {
    std::vector<std::uint8_t> tx = stream_.take(), rx;
    const bool ok = fault_.empty() && send(tx, rx);
    if (ok) record(recorder, tx, rx);
    inputs = stream_.answer(ok ? rx : std::vector<std::uint8_t>{}); // all low once gone
    return ok;
}

bool FtdiBus::send(std::vector<std::uint8_t>& tx, std::vector<std::uint8_t>& rx) {
    rx.assign(tx.size(), 0);
    for (std::size_t done = 0; done < tx.size();) {
        int n = int(std::min(tx.size() - done, exchange_max));
        // In synchronous bit-bang the chip answers every byte and stops when
        // its buffer of answers is full: read while writing.
        ftdi_transfer_control* rd = ftdi_read_data_submit(ctx_, rx.data() + done, n);
        ftdi_transfer_control* wr =
            rd ? ftdi_write_data_submit(ctx_, tx.data() + done, n) : nullptr;
        int w = wr ? ftdi_transfer_data_done(wr) : -1;
        int r = rd ? ftdi_transfer_data_done(rd) : -1;
        ++exchanges_;
        if (w != n || r != n) {
            fault_ = "the " + description_ +
                     " stopped answering (unplugged?); plug it in again and repeat the operation";
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

void FtdiBus::record(const StreamRecorder& recorder, const std::vector<std::uint8_t>& tx,
                     const std::vector<std::uint8_t>& rx) {
    if (!recorder) {
        recorded_ += tx.size();
        return;
    }
    const wiring::PinMasks& m = stream_.masks();
    const std::vector<std::size_t>& sampled = stream_.sampled_bytes();
    std::size_t next = 0;
    for (std::size_t k = 0; k < tx.size(); ++k, ++recorded_) {
        bool here = false;
        for (; next < sampled.size() && sampled[next] <= k; ++next)
            here = here || sampled[next] == k;
        recorder(recorded_ * byte_ns, wiring::lines_of(m, tx[k]),
                 k < rx.size() ? wiring::inputs_of(m, rx[k]) : std::uint8_t(0), here);
    }
}

} // namespace pager::ftdi
