/*
 * Starts libusb, lists the devices on USB and words the line that shows one programmer. The two
 * destructors release what start_usb hands out. A list must be freed while its context still runs,
 * so a caller declares the UsbContext before the UsbDeviceList.
 */
#include "backend/usb_bus.h"

#include <cstdio>
#include <libusb.h>

namespace pager {

std::string usb_node(libusb_device* dev) {
    char b[40];
    std::snprintf(b, sizeof b, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    return b;
}

const char* const programmer_rules_fix =
    "install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/ "
    "and plug the programmer in again";

std::string listed_programmer(libusb_device* dev, std::uint8_t serial_index, std::string head,
                              const char* probe) {
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(dev, &h);
    // Index 0 is USB's way of saying the device has no such string; a serial that cannot be read
    // is left out.
    if (r == 0 && serial_index) {
        unsigned char s[128] = {};
        if (libusb_get_string_descriptor_ascii(h, serial_index, s, sizeof s) > 0)
            head += " serial " + std::string(reinterpret_cast<const char*>(s));
    }
    if (h) libusb_close(h);
    head += " at " + usb_node(dev);
    head += r == LIBUSB_ERROR_ACCESS ? std::string(": permission denied; ") + programmer_rules_fix
                                     : ": " + std::string(probe);
    return head;
}

UsbDeviceList::~UsbDeviceList() {
    if (devices) libusb_free_device_list(devices, 1);
}

UsbContext::~UsbContext() {
    if (ctx) libusb_exit(ctx);
}

bool start_usb(libusb_context*& ctx, UsbDeviceList& dl, std::string& problem) {
    if (libusb_init(&ctx) < 0) {
        // Null tells ~UsbContext there is nothing to end.
        ctx = nullptr;
        problem = "cannot reach USB: libusb would not start (is /dev/bus/usb there?)";
        return false;
    }
    dl.count = libusb_get_device_list(ctx, &dl.devices);
    // A negative count is libusb's error code; zero devices is still a success.
    if (dl.count >= 0) return true;
    problem = std::string("cannot list USB devices: ") + libusb_strerror(libusb_error(dl.count));
    // An emptied list leaves its destructor nothing to free; the context stays started for the
    // caller to end.
    dl.devices = nullptr;
    dl.count = 0;
    return false;
}

bool list_usb_devices(UsbContext& c, UsbDeviceList& dl, const char* who, std::string& problem) {
    if (start_usb(c.ctx, dl, problem)) return true;
    problem = std::string(who) + ": " + problem;
    return false;
}

} // namespace pager
