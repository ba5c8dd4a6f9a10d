// The FTDI chip on Linux, through libftdi1 (libusb beneath it, also for
// telling a denied device and the kernel's serial driver apart).
#include "ftdi/usb.h"

#include <algorithm>
#include <ftdi.h>
#include <libusb.h>

#include "backend/usb_bus.h"
#include "ftdi/bus.h"

namespace pager::ftdi {

namespace {
using lines::Chip;
using lines::chip_for_bcd;
using lines::default_pids;
using lines::default_rank;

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
    return lines::not_found(sel);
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
        error = lines::in_use(who);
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
bool set_up_bitbang(ftdi_context* ctx, std::uint8_t outputs, const std::string& who,
                    std::string& error) {
    // Answers leave the chip after 1 ms at most (the shortest latency timer),
    // not the default 16. One exchange, one bulk transfer each way (see
    // above); 2 status bytes a packet come back with the answers.
    if (ftdi_write_data_set_chunksize(ctx, exchange_max) < 0 ||
        ftdi_read_data_set_chunksize(ctx, read_chunk) < 0 || ftdi_set_latency_timer(ctx, 1) < 0 ||
        ftdi_set_bitmode(ctx, outputs, BITMODE_SYNCBB) < 0 ||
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
    const bool named = read_serial(ctx, dev, serial, denied);
    return lines::device_line(chip_for_bcd(desc.bcdDevice), desc.idVendor, desc.idProduct,
                              named ? serial : std::string(), usb_node(dev));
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
        r.notes.push_back(lines::not_counted(device_name(ctx.get(), d->dev, desc, serial, denied),
                                             desc.idVendor, desc.idProduct));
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
        const Chip* chip = chip_for_bcd(desc.bcdDevice);
        std::string serial, denied;
        std::string l = device_name(ctx, d->dev, desc, serial, denied);
        if (!chip)
            l += ": not a chip that can bit-bang the adapter";
        else if (!denied.empty())
            l += std::string(": permission denied; ") + rules_fix;
        else
            l += lines::probe_with(desc.idVendor, desc.idProduct, serial);
        found.push_back(l);
    }
    return found;
}

std::unique_ptr<Usb> Usb::open(const Selector& sel, std::uint8_t outputs, std::string& error) {
    ftdi_context* ctx = ftdi_new();
    if (!ctx) {
        error = "cannot reach USB: libusb would not start (is /dev/bus/usb there?)";
        return nullptr;
    }
    std::unique_ptr<Usb> usb(new Usb);
    usb->ctx_ = ctx;
    if (sel.interface) ftdi_set_interface(ctx, ftdi_interface(INTERFACE_A + (sel.interface - 'A')));
    ftdi_device_list* listed = nullptr;
    if (ftdi_usb_find_all(ctx, &listed, sel.vid, sel.pid) < 0) {
        error = std::string("cannot list USB devices: ") + ftdi_get_error_string(ctx);
        return nullptr;
    }
    const DeviceList list(listed); // freed before the chip on a failure
    std::string denied;
    const std::vector<Found> found = candidates(ctx, list.get(), sel, denied);
    if (found.empty()) {
        error = not_found(sel, denied);
        return nullptr;
    }
    const Found& f = found.front();
    usb->who_ = lines::who(f.vid, f.pid, usb_node(f.dev));
    const Chip* chip = chip_for_bcd(f.bcd);
    error = lines::unusable(chip, sel, usb->who_, usb_node(f.dev));
    if (!error.empty() || !claim(ctx, f, sel, usb->who_, error) ||
        !set_up_bitbang(ctx, outputs, usb->who_, error))
        return nullptr;
    usb->description_ = lines::description(*chip, f.vid, f.pid, f.serial);
    return usb;
}

Usb::~Usb() {
    if (!ctx_) return;
    if (ctx_->usb_dev) {
        if (!failed_) ftdi_set_bitmode(ctx_, 0, BITMODE_RESET);
        ftdi_usb_close(ctx_);
    }
    ftdi_free(ctx_);
}

bool Usb::exchange(const std::uint8_t* tx, std::uint8_t* rx, std::size_t n) {
    // In synchronous bit-bang the chip answers every byte and stops when its
    // buffer of answers is full: read while writing.
    const int len = int(n);
    ftdi_transfer_control* rd = ftdi_read_data_submit(ctx_, rx, len);
    ftdi_transfer_control* wr =
        rd ? ftdi_write_data_submit(ctx_, const_cast<std::uint8_t*>(tx), len) : nullptr;
    const int w = wr ? ftdi_transfer_data_done(wr) : -1;
    const int r = rd ? ftdi_transfer_data_done(rd) : -1;
    failed_ = failed_ || w != len || r != len;
    return w == len && r == len;
}

} // namespace pager::ftdi
