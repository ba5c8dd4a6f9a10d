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

UsbDeviceList::~UsbDeviceList() {
    if (devices) libusb_free_device_list(devices, 1);
}

UsbContext::~UsbContext() {
    if (ctx) libusb_exit(ctx);
}

bool list_usb_devices(UsbContext& c, UsbDeviceList& dl, const char* who, std::string& problem) {
    if (libusb_init(&c.ctx) < 0) {
        c.ctx = nullptr;
        problem = std::string(who) +
                  ": cannot reach USB: libusb would not start (is /dev/bus/usb there?)";
        return false;
    }
    dl.count = libusb_get_device_list(c.ctx, &dl.devices);
    if (dl.count >= 0) return true;
    problem =
        std::string(who) + ": cannot list USB devices: " + libusb_strerror(libusb_error(dl.count));
    dl.devices = nullptr;
    dl.count = 0;
    return false;
}

} // namespace pager
