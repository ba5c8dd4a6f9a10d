/*
 * Builds a USB device's node path from its bus number and address, zero-padded to three digits.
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

} // namespace pager
