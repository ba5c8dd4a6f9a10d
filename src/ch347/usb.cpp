/*
 * Finds CH347 chips on USB through libusb, explains why one cannot be used, and carries commands
 * and answers to and from an opened one. The two listing functions walk the bus with a context of
 * their own and claim nothing. `Usb::open` does its own search, claims the SPI interface, clears
 * old input and proves the chip alive by asking its firmware version through `exchange`. Between
 * exchanges two things persist: bytes received but not yet used, and the first fault, after which
 * every later exchange fails at once.
 */
#include "ch347/usb.h"

#include <libusb.h>

#include "backend/usb_bus.h"

namespace pager::ch347 {

namespace {
bool has_spi(std::uint16_t vid, std::uint16_t pid) {
    return vid == vendor && (pid == pid_t_mode1 || pid == pid_f);
}

// Any id other than the CH347F's gives "CH347T", including that of a device chosen only by ids the
// user named.
const char* chip_name(std::uint16_t pid) {
    return pid == pid_f ? "CH347F" : "CH347T";
}

// A CH347T strapped for a mode without its SPI engine on the vendor
// interface: the mode's number and what it is; nullptr for another device.
const char* other_mode(std::uint16_t vid, std::uint16_t pid, int& mode) {
    if (vid != vendor) return nullptr;
    switch (pid) {
    case pid_t_mode0:
        mode = 0;
        return "two serial ports";
    case pid_t_mode2:
        mode = 2;
        return "SPI as a HID device";
    case pid_t_mode3:
        mode = 3;
        return "JTAG";
    default:
        return nullptr;
    }
}

// `pid` must be one that other_mode knows, since its description goes into the text without a null
// check. Both callers make sure of that first.
std::string other_mode_line(libusb_device* dev, std::uint16_t pid) {
    int mode = 0;
    const char* what = other_mode(vendor, pid, mode);
    return "the CH347T at " + usb_node(dev) + " (" + usb_ids(vendor, pid) + ") is in mode " +
           std::to_string(mode) + " (" + what + "), not mode 1 (" + usb_ids(vendor, pid_t_mode1) +
           ", SPI on its vendor interface); set the board's mode switch or straps (DTR1, RTS1) "
           "for mode 1 and plug it in again";
}

std::string other_mode_note(const libusb_device_descriptor& desc, libusb_device* dev, int mode) {
    return "CH347T " + usb_ids(desc.idVendor, desc.idProduct) + " at " + usb_node(dev) +
           ": in mode " + std::to_string(mode) +
           ", not mode 1 (SPI); set its mode switch or straps for mode 1 and plug it in again";
}
} // namespace

// `also` widens the search to ids the user named. A failure to list devices is returned in
// `problems`, with `looked_for` already filled in so the caller can still say what was sought.
SearchResult search_adapters(std::span<const Selector> also) {
    SearchResult r;
    r.looked_for =
        "a CH347 programmer (" + usb_ids(vendor, pid_t_mode1) + ", " + usb_ids(vendor, pid_f);
    // Selectors without ids, or with ids already in the text, add nothing to it.
    for (const Selector& s : also)
        if (s.vid && !has_spi(s.vid, s.pid)) r.looked_for += ", " + usb_ids(s.vid, s.pid);
    r.looked_for += ")";
    UsbContext c;
    UsbDeviceList dl;
    std::string problem;
    if (!list_usb_devices(c, dl, "CH347 programmers", problem)) {
        r.problems.push_back(problem);
        return r;
    }
    for (ssize_t k = 0; k < dl.count; ++k) {
        libusb_device* dev = dl.devices[k];
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) < 0) continue;
        int mode = 0;
        bool named = false;
        for (const Selector& s : also)
            named = named || (s.vid == desc.idVendor && s.pid == desc.idProduct);
        // The mode check comes first, so a chip in the wrong mode becomes a note and not a hit
        // even when its ids were named.
        if (other_mode(desc.idVendor, desc.idProduct, mode))
            r.notes.push_back(other_mode_note(desc, dev, mode));
        else if (has_spi(desc.idVendor, desc.idProduct) || named)
            r.hits.push_back({std::string(chip_name(desc.idProduct)) + " " +
                                  usb_ids(desc.idVendor, desc.idProduct) + " at " + usb_node(dev),
                              "ch347:" + usb_ids(desc.idVendor, desc.idProduct)});
    }
    return r;
}

// An empty result can mean that nothing is plugged in or that listing failed; `problem` is what
// tells the two apart. Devices with other ids are left out, as no selector is taken here.
std::vector<std::string> list_adapters(std::string& problem) {
    UsbContext c;
    UsbDeviceList dl;
    if (!list_usb_devices(c, dl, "CH347 programmers", problem)) return {};
    std::vector<std::string> lines;
    for (ssize_t k = 0; k < dl.count; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dl.devices[k], &desc) < 0) continue;
        int mode = 0;
        if (other_mode(desc.idVendor, desc.idProduct, mode)) {
            lines.push_back(other_mode_note(desc, dl.devices[k], mode));
            continue;
        }
        if (!has_spi(desc.idVendor, desc.idProduct)) continue;
        lines.push_back(listed_programmer(dl.devices[k], desc.iSerialNumber,
                                          std::string(chip_name(desc.idProduct)) + " " +
                                              usb_ids(desc.idVendor, desc.idProduct),
                                          "pagerprog probe --adapter=ch347"));
    }
    return lines;
}

namespace {
// The pointers are borrowed from the device list without a reference of their own, so they may be
// used only while that list lives.
struct Search {
    libusb_device* found = nullptr;
    std::uint16_t pid = 0;
    libusb_device* other = nullptr; // a CH347T in another mode
    std::uint16_t other_pid = 0;
};

// The first match in list order wins, so with two equal chips the second is ignored. A selector
// naming the id of another mode makes that device `found`, not `other`; Usb::open has to check for
// this.
Search search(const UsbDeviceList& list, const Selector& sel) {
    Search s;
    for (ssize_t k = 0; k < list.count; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list.devices[k], &desc) < 0) continue;
        const bool wanted = sel.vid ? desc.idVendor == sel.vid && desc.idProduct == sel.pid
                                    : has_spi(desc.idVendor, desc.idProduct);
        int mode = 0;
        if (!s.found && wanted) {
            s.found = list.devices[k];
            s.pid = desc.idProduct;
        } else if (!s.other && other_mode(desc.idVendor, desc.idProduct, mode)) {
            s.other = list.devices[k];
            s.other_pid = desc.idProduct;
        }
    }
    return s;
}

// A CH347T in the wrong mode is reported ahead of plain absence, even when the selector named
// different ids, as it is the likelier device the user meant to use.
std::string not_found(const Selector& sel, const Search& s) {
    if (s.other) return other_mode_line(s.other, s.other_pid);
    if (!sel.vid)
        return "no CH347 programmer (CH347T " + usb_ids(vendor, pid_t_mode1) + ", CH347F " +
               usb_ids(vendor, pid_f) +
               ") found on USB; plug it in, or name it with --adapter=ch347:VID:PID";
    return "no USB device " + usb_ids(sel.vid, sel.pid) +
           " found on USB; plug the programmer in, or check its ids with lsusb";
}

// `kernel_driver` must have been read before the claim. It splits the busy case in two: a driver
// that would not detach, or another program holding the interface.
std::string claim_error(int r, bool kernel_driver, const std::string& who) {
    if (r == LIBUSB_ERROR_BUSY && kernel_driver)
        return who + " is held by a kernel driver (a CH347 SPI or I2C bridge module such as "
                     "ch34x_pis) that would not let go; unload it with rmmod and try again";
    if (r == LIBUSB_ERROR_BUSY) return who + " is in use by another program; end it and try again";
    if (r == LIBUSB_ERROR_ACCESS)
        return "permission denied on " + who + "; " + programmer_rules_fix;
    if (r == LIBUSB_ERROR_NOT_FOUND)
        return who + " has no SPI interface where its mode puts it; plug it in again";
    return "cannot claim " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
}
} // namespace

// Each early return drops `usb`, and its destructor undoes just the steps that were reached. This
// is why handle_ and interface_ may only hold values for things really opened and claimed.
std::unique_ptr<Usb> Usb::open(const Selector& sel, std::string& error) {
    std::unique_ptr<Usb> usb(new Usb);
    UsbDeviceList list;
    if (!start_usb(usb->ctx_, list, error)) return nullptr;
    const Search s = search(list, sel);
    int mode = 0;
    if (s.found && other_mode(vendor, s.pid, mode)) {
        error = other_mode_line(s.found, s.pid);
        return nullptr;
    }
    if (!s.found) {
        error = not_found(sel, s);
        return nullptr;
    }
    const std::string name = chip_name(s.pid);
    const std::string who =
        "the " + name + " " + usb_ids(vendor, s.pid) + " at " + usb_node(s.found);
    int r = libusb_open(s.found, &usb->handle_);
    if (r < 0) {
        // Null keeps the destructor from closing a handle that never opened.
        usb->handle_ = nullptr;
        error = r == LIBUSB_ERROR_ACCESS
                    ? "permission denied on " + who + "; " + programmer_rules_fix
                    : "cannot open " + who + ": " + libusb_strerror(libusb_error(r)) +
                          "; plug it in again";
        return nullptr;
    }
    const int iface = s.pid == pid_f ? interface_f : interface_t;
    // Asked before the claim, because a successful claim detaches the driver; the answer is used
    // only to word the error.
    const bool kernel_driver = libusb_kernel_driver_active(usb->handle_, iface) == 1;
    // Has to come before the claim: libusb then detaches a kernel driver while claiming and
    // attaches it again on release. Where the platform lacks this, the call fails harmlessly and
    // the claim decides.
    libusb_set_auto_detach_kernel_driver(usb->handle_, 1);
    r = libusb_claim_interface(usb->handle_, iface);
    if (r < 0) {
        error = claim_error(r, kernel_driver, who);
        return nullptr;
    }
    // Set only once the claim has succeeded, since the destructor releases any interface number
    // from 0 up.
    usb->interface_ = iface;
    usb->firmware_.ch347f = s.pid == pid_f;
    // Needed before the first exchange, as fail() builds its message from it.
    usb->description_ = name + " " + usb_ids(vendor, s.pid) + " at " + usb_node(s.found);
    // Stale bytes the chip may hold from power-up go first.
    unsigned char junk[packet_size];
    // One read of at most a packet. A timeout is the normal result when nothing is waiting, so the
    // return value is ignored.
    int got = 0;
    (void)libusb_bulk_transfer(usb->handle_, endpoint_in, junk, sizeof junk, &got, drain_ms);
    std::vector<std::uint8_t> out;
    put_info(out);
    std::vector<Answer> info;
    std::optional<std::uint16_t> v;
    // A true result guarantees exactly one entry, so front() is valid. If the answer is too short
    // for a version, fault_ stays empty, which is how the message below tells "no version" from
    // "no answer".
    if (usb->exchange(out, cmd::info, 1, info)) v = version_of(info.front());
    if (!v) {
        error = who + " does not answer its info request (" +
                (usb->fault_.empty() ? "no version" : "no answer") + "); plug it in again";
        return nullptr;
    }
    usb->firmware_.version = *v;
    // The info request is taken out of the counts, so they start with the caller's own traffic.
    usb->exchanges_ = usb->out_transfers_ = 0;
    return usb;
}

// Order matters: the interface is released through the open handle, and the context goes last
// because the handle belongs to it.
Usb::~Usb() {
    if (handle_) {
        if (interface_ >= 0) libusb_release_interface(handle_, interface_);
        libusb_close(handle_);
    }
    if (ctx_) libusb_exit(ctx_);
}

// Only the first reason is kept, since later failures usually follow from it. The description is
// cut at " at ", leaving the name and ids without the device node.
void Usb::fail(const std::string& why) {
    if (fault_.empty())
        fault_ = "the " + description_.substr(0, description_.find(" at ")) + " " + why +
                 "; plug it in again and repeat the operation";
}

// Sends `out`, then reads until `answers` answers to the command `want` are in `got`. An empty
// `out` only reads, which lets a caller go on waiting for an earlier command; zero `answers` only
// sends, for commands such as C1 that have none. False with an empty fault_ means that the
// caller's own `wait_ms` ran out, and the call may be repeated.
bool Usb::exchange(std::span<const std::uint8_t> out, std::uint8_t want, std::size_t answers,
                   std::vector<Answer>& got, std::uint64_t spi_ns, unsigned wait_ms) {
    got.clear();
    if (!fault_.empty()) return false;
    // Twice the clocking time, in whole milliseconds, is added to the base timeout. 507 bytes at
    // 218.75 kHz take about 18.5 ms, which adds 36.
    const unsigned timeout = wait_ms ? wait_ms : timeout_ms + unsigned(spi_ns / 1'000'000 * 2);
    if (!out.empty()) {
        int sent = 0;
        ++out_transfers_;
        const int r =
            libusb_bulk_transfer(handle_, endpoint_out, const_cast<unsigned char*>(out.data()),
                                 int(out.size()), &sent, timeout);
        // A partial send is a fault too: the chip would hold half a command and take the next
        // bytes as its remainder.
        if (r < 0 || sent != int(out.size())) {
            fail("stopped answering (unplugged?)");
            return false;
        }
    }
    if (!answers) return true;
    ++exchanges_;
    // A multiple of the 512-byte packet, so a full packet cannot overflow the read.
    unsigned char buf[16384];
    for (;;) {
        // The whole answers in hand, in order.
        std::size_t at = 0;
        // Bytes left from the last call are examined before any read, so the answer may already be
        // here. Taking stops at the number asked for; further answers wait in rest_ for the next
        // call.
        while (got.size() < answers) {
            const std::size_t len = whole_answer(rest_.data() + at, rest_.size() - at);
            if (!len) break;
            // Answers to other commands are skipped but still consumed. With `want` C2, C0 01 00
            // 00 C2 01 00 55 yields one answer holding 55, and all 8 bytes are used up.
            if (rest_[at] == want)
                got.push_back({rest_[at], std::vector<std::uint8_t>(
                                              rest_.begin() + std::ptrdiff_t(at + header),
                                              rest_.begin() + std::ptrdiff_t(at + len))});
            at += len;
        }
        // Only whole answers are removed; a partial one stays at the front for the next read to
        // complete.
        rest_.erase(rest_.begin(), rest_.begin() + std::ptrdiff_t(at));
        if (got.size() == answers) return true;
        int n = 0;
        const int r = libusb_bulk_transfer(handle_, endpoint_in, buf, sizeof buf, &n, timeout);
        // What came before a timeout is kept: a late answer is dropped by its header.
        if (r == LIBUSB_ERROR_TIMEOUT && n > 0) rest_.insert(rest_.end(), buf, buf + n);
        // No fault is set, so the chip stays usable. Answers already moved into `got` are not in
        // rest_ any more, and the next call clears `got`, so a caller wanting several must take
        // them now.
        if (r == LIBUSB_ERROR_TIMEOUT && wait_ms) return false;
        if (r < 0) {
            fail("stopped answering (unplugged?)");
            return false;
        }
        // Reached only on success, as both timeout paths have returned by now, so the bytes kept
        // above are not added twice.
        rest_.insert(rest_.end(), buf, buf + n);
    }
}

} // namespace pager::ch347
