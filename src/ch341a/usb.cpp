#include "ch341a/usb.h"

#include <algorithm>
#include <cstdio>
#include <libusb.h>

namespace pager::ch341a {

namespace {
std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}

std::string ids(std::uint16_t vid, std::uint16_t pid) {
    return hex4(vid) + ":" + hex4(pid);
}

std::string usb_node(libusb_device* dev) {
    char b[40];
    std::snprintf(b, sizeof b, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    return b;
}

const char* const rules_fix = "install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/ "
                              "and plug the programmer in again";

std::string serial_mode(libusb_device* dev) {
    return "the CH341 at " + usb_node(dev) + " (" + ids(Selector::default_vid, serial_pid) +
           ") is a CH340/CH341 USB serial adapter, not a CH341A programmer in its I/O mode (" +
           ids(Selector::default_vid, Selector::default_pid) +
           "); set the board's mode jumper to I2C/SPI (not UART) and plug it in again";
}

// One transfer's end, as its callback sees it.
struct Done {
    bool active = false;
    int status = LIBUSB_TRANSFER_COMPLETED;
    int length = 0;
};

void LIBUSB_CALL on_done(libusb_transfer* t) {
    auto* d = static_cast<Done*>(t->user_data);
    d->active = false;
    d->status = t->status;
    d->length = t->actual_length;
}
} // namespace

std::vector<std::string> list_adapters(std::string& problem) {
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) < 0) {
        problem = "CH341A programmers: cannot reach USB: libusb would not start (is /dev/bus/usb "
                  "there?)";
        return {};
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    std::vector<std::string> lines;
    if (n < 0)
        problem = std::string("CH341A programmers: cannot list USB devices: ") +
                  libusb_strerror(libusb_error(n));
    for (ssize_t k = 0; k < n; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[k], &desc) < 0) continue;
        if (desc.idVendor != Selector::default_vid) continue;
        if (desc.idProduct == serial_pid) {
            lines.push_back("CH341 serial adapter " + ids(desc.idVendor, desc.idProduct) + " at " +
                            usb_node(list[k]) +
                            ": not in its I/O mode; set the board's mode jumper to I2C/SPI (not "
                            "UART) and plug it in again");
            continue;
        }
        if (desc.idProduct != Selector::default_pid) continue;
        std::string l = "CH341A " + ids(desc.idVendor, desc.idProduct);
        libusb_device_handle* h = nullptr;
        const int r = libusb_open(list[k], &h);
        if (r == 0 && desc.iSerialNumber) {
            unsigned char s[128] = {};
            if (libusb_get_string_descriptor_ascii(h, desc.iSerialNumber, s, sizeof s) > 0)
                l += " serial " + std::string(reinterpret_cast<const char*>(s));
        }
        if (h) libusb_close(h);
        l += " at " + usb_node(list[k]);
        l += r == LIBUSB_ERROR_ACCESS ? std::string(": permission denied; ") + rules_fix
                                      : std::string(": pagerprog probe --adapter=ch341a");
        lines.push_back(l);
    }
    if (list) libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return lines;
}

std::unique_ptr<Usb> Usb::open(const Selector& sel, std::string& error) {
    std::unique_ptr<Usb> usb(new Usb);
    if (libusb_init(&usb->ctx_) < 0) {
        usb->ctx_ = nullptr;
        error = "cannot reach USB: libusb would not start (is /dev/bus/usb there?)";
        return nullptr;
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(usb->ctx_, &list);
    if (n < 0) {
        error = std::string("cannot list USB devices: ") + libusb_strerror(libusb_error(n));
        return nullptr;
    }
    libusb_device* found = nullptr;
    libusb_device* serial = nullptr; // the chip in its serial mode, if one is there
    for (ssize_t k = 0; k < n; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[k], &desc) < 0) continue;
        if (!found && desc.idVendor == sel.vid && desc.idProduct == sel.pid) found = list[k];
        if (!serial && desc.idVendor == Selector::default_vid && desc.idProduct == serial_pid)
            serial = list[k];
    }
    auto done = [&](std::unique_ptr<Usb> u) {
        libusb_free_device_list(list, 1);
        return u;
    };
    if (found && sel.vid == Selector::default_vid && sel.pid == serial_pid) {
        error = serial_mode(found);
        return done(nullptr);
    }
    if (!found) {
        if (serial)
            error = serial_mode(serial);
        else if (sel == Selector{})
            error = "no CH341A programmer (" + ids(sel.vid, sel.pid) +
                    ") found on USB; plug it in, or name it with --adapter=ch341a:VID:PID";
        else
            error = "no USB device " + ids(sel.vid, sel.pid) +
                    " found on USB; plug the programmer in, or check its ids with lsusb";
        return done(nullptr);
    }
    const std::string who =
        "the CH341A programmer " + ids(sel.vid, sel.pid) + " at " + usb_node(found);
    int r = libusb_open(found, &usb->handle_);
    if (r == LIBUSB_ERROR_ACCESS) {
        error = "permission denied on " + who + "; " + rules_fix;
        return done(nullptr);
    }
    if (r < 0) {
        usb->handle_ = nullptr;
        error =
            "cannot open " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
        return done(nullptr);
    }
    // A kernel driver that took the chip (an I2C or SPI bridge driver) lets
    // go for the run and has it back at the end.
    const bool kernel_driver = libusb_kernel_driver_active(usb->handle_, 0) == 1;
    libusb_set_auto_detach_kernel_driver(usb->handle_, 1);
    r = libusb_claim_interface(usb->handle_, 0);
    if (r == LIBUSB_ERROR_BUSY && kernel_driver) {
        error = who + " is held by a kernel driver (a CH341 I2C or SPI bridge module) that " +
                "would not let go; unload it with rmmod and try again";
        return done(nullptr);
    }
    if (r == LIBUSB_ERROR_BUSY) {
        error = who + " is in use by another program; end that program and try again";
        return done(nullptr);
    }
    if (r == LIBUSB_ERROR_ACCESS) {
        error = "permission denied on " + who + "; " + rules_fix;
        return done(nullptr);
    }
    if (r < 0) {
        error =
            "cannot claim " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
        return done(nullptr);
    }
    usb->claimed_ = true;
    unsigned char v[2] = {};
    // Device to host, vendor, to the device: 0xC0.
    r = libusb_control_transfer(usb->handle_, 0xC0, request_version, 0, 0, v, sizeof v, timeout_ms);
    if (r != 2) {
        error = who + " does not answer (" +
                (r < 0 ? libusb_strerror(libusb_error(r)) : "no version") + "); plug it in again";
        return done(nullptr);
    }
    usb->version_ = std::uint16_t(v[0] | v[1] << 8);
    usb->description_ = "CH341A " + ids(sel.vid, sel.pid) + " at " + usb_node(found);
    return done(std::move(usb));
}

Usb::~Usb() {
    if (handle_) {
        if (claimed_) libusb_release_interface(handle_, 0);
        libusb_close(handle_);
    }
    if (ctx_) libusb_exit(ctx_);
}

void Usb::fail(const std::string& why) {
    if (fault_.empty())
        fault_ = "the " + description_.substr(0, description_.find(" at ")) + " " + why +
                 "; plug it in again and repeat the operation";
}

bool Usb::exchange(const Batch& batch, std::vector<std::uint8_t>& samples) {
    samples.assign(batch.samples, 0);
    if (batch.out.empty()) return fault_.empty();
    if (!fault_.empty()) return false;
    ++exchanges_;
    std::vector<std::uint8_t> got;
    if (!run(batch, got)) {
        samples.assign(batch.samples, 0);
        return false;
    }
    samples = std::move(got);
    return true;
}

bool Usb::run(const Batch& batch, std::vector<std::uint8_t>& samples) {
    // Long enough for the chip to run the whole batch and USB to carry it.
    const unsigned timeout =
        timeout_ms +
        unsigned((batch.chip_ns + 2 * batch.packets() * std::uint64_t(packet_wire_ns)) / 1'000'000 *
                 2);
    std::vector<std::uint8_t> out = batch.out;
    libusb_transfer* wr = libusb_alloc_transfer(0);
    const std::size_t slots = std::min<std::size_t>(ins_in_flight, batch.answers.size());
    std::vector<libusb_transfer*> rd(slots, nullptr);
    std::vector<std::vector<std::uint8_t>> buf(slots, std::vector<std::uint8_t>(packet_size));
    std::vector<Done> rd_done(slots);
    std::vector<std::size_t> rd_answer(slots); // which answer each slot reads
    std::vector<std::vector<std::uint8_t>> answers(batch.answers.size());
    Done wr_done;
    bool ok = wr != nullptr;
    for (auto& t : rd)
        ok = ok && (t = libusb_alloc_transfer(0)) != nullptr;

    std::size_t next = 0, reaped = 0;
    auto submit_in = [&](std::size_t slot) {
        libusb_fill_bulk_transfer(rd[slot], handle_, endpoint_in, buf[slot].data(),
                                  int(packet_size), on_done, &rd_done[slot], timeout);
        rd_done[slot] = Done{true};
        rd_answer[slot] = next++;
        if (libusb_submit_transfer(rd[slot]) < 0) {
            rd_done[slot] = Done{false, LIBUSB_TRANSFER_NO_DEVICE};
            ok = false;
        }
    };
    if (ok) {
        // The answers are asked for first, so that none waits on the host.
        for (std::size_t s = 0; s < slots && ok; ++s)
            submit_in(s);
        libusb_fill_bulk_transfer(wr, handle_, endpoint_out, out.data(), int(out.size()), on_done,
                                  &wr_done, timeout);
        wr_done.active = true;
        if (ok && libusb_submit_transfer(wr) < 0) {
            wr_done = Done{false, LIBUSB_TRANSFER_NO_DEVICE};
            ok = false;
        }
    }
    std::string why = "stopped answering (unplugged?)";
    std::size_t slot = 0; // the slot whose answer comes next, in order
    while (ok && (wr_done.active || reaped < answers.size())) {
        const int e = libusb_handle_events(ctx_);
        if (e < 0 && e != LIBUSB_ERROR_INTERRUPTED) {
            ok = false;
            break;
        }
        if (!wr_done.active &&
            (wr_done.status != LIBUSB_TRANSFER_COMPLETED || wr_done.length != int(out.size())))
            ok = false;
        while (ok && reaped < answers.size() && !rd_done[slot].active) {
            const Done d = rd_done[slot];
            if (d.status != LIBUSB_TRANSFER_COMPLETED) {
                ok = false;
                break;
            }
            const std::size_t a = rd_answer[slot];
            answers[a].assign(buf[slot].begin(), buf[slot].begin() + d.length);
            ++in_transfers_;
            ++reaped;
            if (answers[a].size() != batch.answers[a]) {
                why = "lost its place in the stream (" + std::to_string(d.length) +
                      " bytes answered " + std::to_string(batch.answers[a]) + " samples)";
                ok = false;
                break;
            }
            if (next < answers.size()) submit_in(slot);
            slot = (slot + 1) % slots;
        }
    }
    if (!ok) {
        // Whatever is still in flight is cancelled and seen to its end.
        if (wr && wr_done.active) libusb_cancel_transfer(wr);
        for (std::size_t s = 0; s < slots; ++s)
            if (rd[s] && rd_done[s].active) libusb_cancel_transfer(rd[s]);
        for (;;) {
            bool busy = wr_done.active;
            for (const Done& d : rd_done)
                busy = busy || d.active;
            if (!busy || libusb_handle_events(ctx_) < 0) break;
        }
        fail(why);
    }
    if (wr) libusb_free_transfer(wr);
    for (auto* t : rd)
        if (t) libusb_free_transfer(t);
    if (!ok) return false;
    auto all = Stream::answer(batch, answers);
    if (!all) {
        fail("lost its place in the stream");
        return false;
    }
    samples = std::move(*all);
    return true;
}

} // namespace pager::ch341a
