/*
 * Runs a program against a simulated USB device. umockdev supplies the sysfs entries and the
 * device node, and the usbdevfs ioctls that the program makes on that node are answered here.
 * run() builds the testbed, starts the program with the preload library and turns the GLib main
 * loop until it exits; meanwhile each ioctl comes through on_ioctl to handle(). A submitted URB
 * waits in pending_ until a reap hands it back, and the Chip decides what the bytes do and when a
 * bulk transfer ends.
 */
#include "usbemu/usb_emu.h"

#include <glib.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace usbemu {

// A steady clock, so setting the system time moves no deadline. Its zero is arbitrary: compare
// values only with others from here.
std::uint64_t wall_ns() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// The whole text must be a number that fits: strtoull has to stop at the terminator without an
// error. `out` is written even when the result is false, except for an empty text.
bool parse_uint(const std::string& s, std::uint64_t& out, int base) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    out = std::strtoull(s.c_str(), &end, base);
    return !errno && end && !*end;
}

namespace {

// The client's memory as umockdev copied it here.
template <class T> T* as(guint8* data) {
    return reinterpret_cast<T*>(data);
}

// Length, type 3, then each character as a 16-bit little-endian unit: "AB" gives 6, 3, 'A', 0,
// 'B', 0. The length must fit one byte, so 126 characters is the limit.
std::vector<std::uint8_t> string_descriptor(const std::string& s) {
    std::vector<std::uint8_t> d{std::uint8_t(2 + 2 * s.size()), 3};
    for (char ch : s) {
        d.push_back(std::uint8_t(ch));
        d.push_back(0);
    }
    return d;
}

void complete(UMockdevIoctlClient* client, long result, int err) {
    umockdev_ioctl_client_complete(client, result, err);
}

// Root without the powers to override file modes, for itself and whatever
// it runs: out of the bounding set, so an exec does not bring them back.
bool drop_dac_override() {
    // Both have to go: CAP_DAC_READ_SEARCH alone still passes a read check on a mode 0 file.
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// Whether a child could: tried in a child of its own.
bool can_drop_dac_override() {
    // A dropped capability cannot be put back, so the trial must not happen in the emulator
    // itself. _exit keeps the child from flushing the parent's stdio buffers or running its exit
    // handlers.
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
            // Bits are only added. Sockets also get write permission, which connecting to a Unix
            // socket requires.
            chmod(path, st->st_mode | (S_ISDIR(st->st_mode) ? 0555 : 0444) |
                            (S_ISSOCK(st->st_mode) ? 0222 : 0));
            return 0;
        },
        16, FTW_PHYS);
}

gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<Emulator*>(self)->handle(client);
}

} // namespace

// One URB from its submit to its reap. There is no destructor: whoever deletes one must first drop
// both references. With `in` false and ready_ns 0 the next reap may take it at once.
struct Emulator::Pending {
    UMockdevIoctlData* urb;  // owned reference
    UMockdevIoctlData* data; // its resolved buffer, owned
    bool in;                 // a bulk IN waiting for answers
    std::uint64_t submitted_ns;
    std::uint64_t ready_ns = 0; // a bulk OUT ends then
};

Emulator::Emulator(Chip& chip, Identity id, Options o)
    : chip_(chip), id_(std::move(id)), opt_(std::move(o)) {
    // "detachable" and "stuck" both start with a driver bound; they part only when the program
    // tries to disconnect it.
    driver_bound_ = opt_.kernel_driver != "none";
}

// A control transfer: the setup packet at `b`, its data stage after it.
int Emulator::control(std::uint8_t* b, int length, int& actual) {
    ++counts_.control;
    // The 16-bit fields are little-endian: 80 06 00 01 00 00 12 00 is type 0x80, request 6, value
    // 0x0100, index 0, length 18.
    const Setup s{b[0], b[1], unsigned(b[2] | b[3] << 8), unsigned(b[4] | b[5] << 8),
                  unsigned(b[6] | b[7] << 8)};
    std::uint8_t* data = b + 8;
    // The answer is bounded by what the host asked for and by the buffer behind the 8 setup bytes,
    // whichever is smaller.
    const int room = std::min<int>(int(s.length), length - 8);
    actual = 0;
    if (s.type == 0x80 && s.request == 6) { // GET_DESCRIPTOR
        auto reply = [&](const std::vector<std::uint8_t>& d) {
            actual = std::min<int>(room, int(d.size()));
            std::memcpy(data, d.data(), std::size_t(actual));
        };
        // The high byte of the value is the descriptor type, the low byte its index. String 0 is
        // the list of languages, here US English alone. A string that does not exist, such as the
        // serial of a device without one, is a stall (-EPIPE).
        const unsigned kind = s.value >> 8, n = s.value & 0xFF;
        const std::vector<std::uint8_t>& all = id_.descriptors;
        // id_.descriptors holds the 18-byte device descriptor followed by the whole configuration,
        // so it must be at least 18 bytes long.
        if (kind == 1)
            reply({all.begin(), all.begin() + 18});
        else if (kind == 2)
            reply({all.begin() + 18, all.end()});
        else if (kind == 3 && n == 0)
            reply({4, 3, 0x09, 0x04});
        else if (kind == 3 && n == 1)
            reply(string_descriptor(id_.manufacturer));
        else if (kind == 3 && n == 2)
            reply(string_descriptor(id_.product_name));
        else if (kind == 3 && n == 3 && !id_.serial.empty())
            reply(string_descriptor(id_.serial));
        else
            return -EPIPE;
        return 0;
    }
    return chip_.control(s, data, room, actual);
}

// Each path completes the client exactly once and returns TRUE. A result of -1 with an error code
// is what the program sees as a failed ioctl and its errno.
bool Emulator::handle(void* c) {
    auto* client = static_cast<UMockdevIoctlClient*>(c);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    // Reaps still pass after an unplug, so the program can collect the URBs it has in flight.
    if (gone_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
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
        // ENODATA is the kernel's answer for an interface without a driver.
        if (!driver_bound_) {
            complete(client, -1, ENODATA);
            return TRUE;
        }
        UMockdevIoctlData* d =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), &error);
        auto* g = as<usbdevfs_getdriver>(d->data);
        std::snprintf(g->driver, sizeof g->driver, "%s", id_.kernel_driver.c_str());
        g_object_unref(d);
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_IOCTL: { // the kernel driver's disconnect
        if (!driver_bound_) {
            complete(client, -1, ENODATA);
        } else if (opt_.kernel_driver == "stuck") {
            complete(client, -1, EBUSY);
        } else {
            driver_bound_ = false;
            complete(client, 0, 0);
        }
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: {
        // Both requests begin with the interface number, so four bytes serve either. The driver is
        // let go before the checks below, which lets a disconnecting claim succeed in one call; a
        // stuck one still ends in EBUSY.
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
        unsigned iface = d ? *as<guint32>(d->data) : 0;
        if (d) g_object_unref(d);
        // The claim that disconnects the driver first (libusb's auto-detach).
        if (iface == id_.interface && request == USBDEVFS_DISCONNECT_CLAIM && driver_bound_ &&
            opt_.kernel_driver != "stuck")
            driver_bound_ = false;
        if (iface != id_.interface)
            complete(client, -1, ENOENT);
        else if (driver_bound_)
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
        // Accepted without effect: a reset, for instance, leaves the queued URBs and the driver's
        // state as they were.
        complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_SUBMITURB: {
        // Two steps, as the URB only points to its buffer: first the struct, then the
        // buffer_length bytes behind its pointer. The Pending takes over both references.
        UMockdevIoctlData* u = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
        auto* urb = as<usbdevfs_urb>(u->data);
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(u, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                           std::size_t(urb->buffer_length), &error);
        auto* b = as<std::uint8_t>(d->data);
        auto* p = new Pending{u, d, false, wall_ns()};
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            int actual = 0;
            // Carried out during the submit; the reap only delivers the result. The actual length
            // counts the data stage without the setup packet.
            urb->status = control(b, urb->buffer_length, actual);
            urb->actual_length = actual;
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && !(urb->endpoint & 0x80)) {
            // libusb splits a long transfer into several URBs and flags those after the first, so
            // transfers are counted by unflagged URBs. The unplug and the signal therefore fall on
            // a transfer's start.
            const bool first = !(urb->flags & USBDEVFS_URB_BULK_CONTINUATION);
            // With unplug_after_out 3, three transfers are taken and the fourth finds the device
            // gone. Its Pending is not in the queue yet, so it is released here.
            if (first && opt_.unplug_after_out && counts_.out_transfers >= opt_.unplug_after_out) {
                unplug();
                g_object_unref(d);
                g_object_unref(u);
                delete p;
                complete(client, -1, ENODEV);
                return TRUE;
            }
            ++counts_.out_urbs;
            if (first) ++counts_.out_transfers;
            // Counting starts with the first transfer that finds enough write cycles done, and a
            // nonzero count keeps it going. With signal_from_cycle 5 and signal_at_out 2, that
            // transfer is number 1 and the next one makes the signal due. Equality lets it fall
            // due only once.
            if (first && opt_.signal_at_out &&
                (signal_count_ || !opt_.signal_from_cycle ||
                 (opt_.cycles_done && opt_.cycles_done() >= opt_.signal_from_cycle)) &&
                ++signal_count_ == opt_.signal_at_out)
                signal_due_ = true;
            // The chip takes the bytes now and says when the transfer ends; the reap holds the URB
            // back until then.
            p->ready_ns = chip_.bulk_out(urb->endpoint, b, std::size_t(urb->buffer_length));
            urb->actual_length = urb->buffer_length;
            urb->status = 0;
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
            // Nothing is read yet: each reap asks the chip again until it has an answer.
            p->in = true;
        } else {
            g_object_unref(d);
            g_object_unref(u);
            delete p;
            complete(client, -1, EINVAL);
            return TRUE;
        }
        pending_.push_back(p);
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        // libusb cancels only on a timeout or an error, and only bulk IN
        // waits here: the oldest waiting IN ends as cancelled.
        for (Pending* p : pending_)
            if (p->in) {
                auto* urb = as<usbdevfs_urb>(p->urb->data);
                urb->status = -ENOENT;
                urb->actual_length = 0;
                // Without this the next reap would ask the chip for data and overwrite the
                // cancelled status.
                p->in = false;
                break;
            }
        complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        // The signal reaches the program while it waits on this reap, as a
        // signal during an exchange does.
        if (signal_due_ && child_ > 0) {
            // The check on child_ matters: kill with pid 0 would signal the emulator's own process
            // group.
            kill(child_, SIGTERM);
            signal_due_ = false;
        }
        const std::uint64_t now = wall_ns();
        // Oldest first, but one that is not ready is passed over, so an OUT can be reaped ahead of
        // an IN submitted before it. A call hands back one URB at most.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            Pending* p = *it;
            auto* urb = as<usbdevfs_urb>(p->urb->data);
            if (!gone_ && p->in) {
                int actual = 0;
                if (!chip_.fill_in(urb->endpoint, as<std::uint8_t>(p->data->data),
                                   urb->buffer_length, actual, p->submitted_ns, now))
                    continue;
                urb->actual_length = actual;
                urb->status = 0;
                ++counts_.in_urbs;
            } else if (!gone_ && p->ready_ns > now) {
                continue;
            }
            if (gone_) {
                // Gone: what was in flight ends as the kernel ends it.
                urb->status = -ESHUTDOWN;
                // This also replaces the result of a transfer that had finished but was not
                // reaped.
                urb->actual_length = 0;
            }
            pending_.erase(it);
            UMockdevIoctlData* ptr = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), &error);
            // The program gets back the pointer it submitted, so this has to come before the URB's
            // reference is dropped.
            umockdev_ioctl_data_set_ptr(ptr, 0, p->urb);
            g_object_unref(ptr);
            g_object_unref(p->data);
            g_object_unref(p->urb);
            delete p;
            complete(client, 0, 0);
            return TRUE;
        }
        // Neither reap request blocks here: with nothing ready both get EAGAIN, or ENODEV once the
        // device is gone and no URB is left.
        complete(client, -1, gone_ ? ENODEV : EAGAIN);
        return TRUE;
    }
    default:
        complete(client, -1, ENOTTY);
        return TRUE;
    }
}

// devnum fixes all the names: 2 gives port "1-1", node /dev/bus/usb/001/002 and DEVNUM "002". It
// must differ for each device of a testbed.
bool Emulator::add_device(void* bed, const char* root_dir, unsigned devnum, std::string& why) {
    auto* testbed = static_cast<UMockdevTestbed*>(bed);
    char vendor[8], product[8], bcd[8], num[8], port[8], node_name[32];
    std::snprintf(vendor, sizeof vendor, "%04x", id_.vendor);
    std::snprintf(product, sizeof product, "%04x", id_.product);
    std::snprintf(bcd, sizeof bcd, "%04x", id_.bcd);
    std::snprintf(num, sizeof num, "%03u", devnum);
    std::snprintf(port, sizeof port, "1-%u", devnum - 1);
    std::snprintf(node_name, sizeof node_name, "/dev/bus/usb/001/%03u", devnum);
    const std::string devnum_text = std::to_string(devnum);
    gchar* sys = umockdev_testbed_add_device(
        testbed, "usb", port, nullptr, "busnum", "1", "devnum", devnum_text.c_str(), "idVendor",
        vendor, "idProduct", product, "bcdDevice", bcd, "serial", id_.serial.c_str(),
        "manufacturer", id_.manufacturer.c_str(), "product", id_.product_name.c_str(),
        "bConfigurationValue", "1", "bNumConfigurations", "1", "speed", id_.speed.c_str(), nullptr,
        "DEVNAME", node_name, "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", num,
        "ID_VENDOR_ID", vendor, "ID_MODEL_ID", product, nullptr);
    if (!sys) {
        why = "umockdev would not add the USB device";
        return false;
    }
    // Set as binary with its length, because descriptors contain zero bytes that would end a
    // string.
    umockdev_testbed_set_attribute_binary(testbed, sys, "descriptors", id_.descriptors.data(),
                                          gssize(id_.descriptors.size()));
    g_free(sys);
    // The device node: umockdev sends its ioctls to the handler below.
    std::string dir = std::string(root_dir) + "/dev/bus/usb/001",
                node = std::string(root_dir) + node_name;
    g_mkdir_with_parents(dir.c_str(), 0755);
    if (!g_file_set_contents(node.c_str(), "", 0, nullptr)) {
        why = "cannot make the device node";
        return false;
    }
    auto* handler = umockdev_ioctl_base_new();
    // Kept for run(), which drops the reference after the program has ended.
    handler_ = handler;
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node_name, handler, &error)) {
        why = std::string("umockdev would not attach the handler: ") + error->message;
        return false;
    }
    if (opt_.deny_access) {
        // Mode 0: only a process that overrides file modes opens it. As
        // root the program runs without that power (see below), or, where
        // it cannot be dropped, as nobody in a testbed open to all.
        chmod(node.c_str(), 0);
        if (geteuid() == 0 && !can_drop_dac_override()) {
            open_to_all(root_dir);
            chmod(root_dir, 01777); // libudev's monitor binds its socket there
        }
    }
    return true;
}

// Returns the program's exit status, 128 plus the signal number if a signal ended it (143 for
// SIGTERM), or 99 when the emulator fails before the program starts.
int Emulator::run(char** argv, const char* tool) {
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
        return 99;
    };
    UMockdevTestbed* testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    std::string why;
    if (!opt_.no_device) {
        if (!add_device(testbed, root, 2, why)) return fail(why);
        // Further devices on the same bus, each answering for itself.
        unsigned devnum = 3;
        for (Emulator* other : also_)
            if (!other->add_device(testbed, root, devnum++, why)) return fail(why);
    }

    std::string preload = "libumockdev-preload.so.0";
    if (const char* old = getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    pid_t child = fork();
    if (child < 0) return fail("fork failed");
    if (child == 0) {
        // Set in the child only, so the emulator itself is not redirected into the testbed.
        // Libraries already in LD_PRELOAD stay, after umockdev's.
        setenv("LD_PRELOAD", preload.c_str(), 1);
        if (opt_.deny_access && geteuid() == 0 && !drop_dac_override()) {
            // The group goes first: once the user is no longer root, setgid would be refused.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(98);
        }
        execvp(argv[0], argv);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", tool, argv[0], std::strerror(errno));
        _exit(127);
    }
    child_ = child;
    GMainContext* ctx = g_main_context_default();
    struct End {
        bool done = false;
        int status = 0;
    } end;
    // The exit is awaited through the main loop, since a blocking waitpid would leave the
    // program's ioctls unanswered and both sides stuck.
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
    if (handler_) g_object_unref(static_cast<UMockdevIoctlBase*>(handler_));
    for (Emulator* other : also_)
        if (other->handler_) g_object_unref(static_cast<UMockdevIoctlBase*>(other->handler_));
    g_object_unref(testbed);
    g_free(root);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace usbemu
