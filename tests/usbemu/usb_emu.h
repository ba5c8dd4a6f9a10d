// One USB device emulated at the level of the kernel's usbfs under umockdev,
// for running the built pagerprog (or a test program) through the real libusb
// without hardware. The USB adapters' emulators (tests/ftdi/ftdi_emu.cpp,
// tests/ch341a/ch341a_emu.cpp) share it and add their chip.
//
// umockdev's testbed shows libusb the device (sysfs attributes and
// descriptors) and hands every ioctl on its node /dev/bus/usb/001/002 to this
// process: claims, the kernel driver's hold, control and bulk URBs, reaping.
// The chip answers the control requests of its vendor and the bulk
// transfers; this part does the rest: the standard descriptors, the URBs'
// queue, a device that was pulled out (every ioctl fails with ENODEV, what was
// in flight ends as the kernel ends it), a node without access, no device at
// all. The program runs as a child under umockdev's preload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace usbemu {

std::uint64_t wall_ns();
bool parse_uint(const std::string& s, std::uint64_t& out, int base = 10);

// A control transfer's setup packet.
struct Setup {
    unsigned type, request, value, index, length;
};

// The emulated chip.
class Chip {
  public:
    virtual ~Chip() = default;
    // A control request other than GET_DESCRIPTOR: 0 with `actual` bytes of
    // `data` (room for `room`) answered, or -errno (-EPIPE: a stall).
    virtual int control(const Setup& s, std::uint8_t* data, int room, int& actual) = 0;
    // A bulk OUT URB's bytes; the wall time (wall_ns) the chip has taken the
    // last of them, when the URB ends (0: at once).
    virtual std::uint64_t bulk_out(unsigned endpoint, const std::uint8_t* b, std::size_t n) = 0;
    // A bulk IN URB waiting since `submitted_ns`: filled with what is there
    // by `now_ns` (true), or false while the host must still wait.
    virtual bool fill_in(unsigned endpoint, std::uint8_t* buf, int length, int& actual,
                         std::uint64_t submitted_ns, std::uint64_t now_ns) = 0;
};

struct Identity {
    std::uint16_t vendor = 0, product = 0, bcd = 0;
    std::string manufacturer, product_name, serial;
    // The device and configuration descriptors, one after the other.
    std::vector<std::uint8_t> descriptors;
    std::string kernel_driver; // the driver's name, when one holds the chip
    // The interface the chip serves (the one a claim may take) and the bus
    // speed sysfs shows (12: full speed, 480: high speed).
    unsigned interface = 0;
    std::string speed = "12";
};

struct Options {
    bool no_device = false;             // the testbed has no USB device at all
    bool deny_access = false;           // the node cannot be opened (EACCES)
    std::string kernel_driver = "none"; // none, detachable or stuck
    // 0: never; else pulled at the start of bulk OUT transfer N + 1.
    std::uint64_t unplug_after_out = 0;
    // Further devices on the bus, "VID:PID:BCD[:SERIAL]" (hex ids), each seen
    // with its descriptors and driven by nothing (a bystander).
    std::vector<std::string> also;
    // 0: never; else the program gets SIGTERM in its first reap after bulk
    // OUT transfer N arrives, so that the stop meets that exchange in flight,
    // every run alike.
    std::uint64_t signal_at_out = 0;
    // With signal_at_out: N counted from the transfer in which the memory has
    // completed this many write cycles (`cycles_done` says how many), so that a
    // stop among the words or in the check after them comes there however
    // many status polls the load of the machine made before.
    std::uint64_t signal_from_cycle = 0;
    std::function<std::uint64_t()> cycles_done;
};

struct Counts {
    std::uint64_t control = 0;
    std::uint64_t out_urbs = 0, in_urbs = 0; // bulk URBs, IN ones as reaped
    // Bulk OUT transfers: libusb splits a long one into URBs of 16 KiB, each
    // after the first marked as its continuation.
    std::uint64_t out_transfers = 0;
};

class Emulator {
  public:
    Emulator(Chip& chip, Identity id, Options o);
    // Sets up the testbed and runs argv[0] with its arguments under it; the
    // program's exit status (128 + signal if one ended it), or 99 with a line
    // on stderr when the testbed cannot be set up.
    int run(char** argv, const char* tool);

    // `other` joins the testbed run() sets up, as a further device of the
    // bus (/dev/bus/usb/001/003 for the first), its ioctls its own.
    void also(Emulator& other) { also_.push_back(&other); }

    // The device is pulled out: from now on every ioctl fails with ENODEV.
    void unplug() { gone_ = true; }
    bool gone() const { return gone_; }
    const Counts& counts() const { return counts_; }

    // Internal: the ioctl handler's entry.
    bool handle(void* client);

  private:
    int control(std::uint8_t* b, int length, int& actual);
    // Its device and node in the testbed `bed` (rooted at `root_dir`) as
    // device `devnum` of bus 1; false and `why` when umockdev refuses.
    bool add_device(void* bed, const char* root_dir, unsigned devnum, std::string& why);

    Chip& chip_;
    Identity id_;
    Options opt_;
    Counts counts_;
    bool gone_ = false;
    bool driver_bound_ = false;
    int child_ = 0;                  // the program's pid once it runs
    bool signal_due_ = false;        // SIGTERM at the next reap (Options::signal_at_out)
    std::uint64_t signal_count_ = 0; // transfers counted towards signal_at_out
    struct Pending;
    std::vector<Pending*> pending_;
    void* handler_ = nullptr; // its UMockdevIoctlBase, once added
    std::vector<Emulator*> also_;
};

} // namespace usbemu
