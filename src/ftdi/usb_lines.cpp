// What the FTDI chip's transports say alike, libftdi's on Linux and FTDI's
// library's on Windows: the chips that bit-bang, and the lines of the
// search, the listing and the errors.
#include <algorithm>

#include "backend/pin_wiring.h"
#include "ftdi/usb.h"

namespace pager::ftdi::lines {

namespace {
// The lookups return pointers into this table; it has static storage, so callers may keep them.
constexpr Chip chips[] = {
    {0x0600, 5, "FT232R", 'A'},
    {0x0900, 8, "FT232H", 'A'},
    {0x0700, 6, "FT2232H", 'B'},
    {0x0800, 7, "FT4232H", 'D'},
};
} // namespace

const Chip* chip_for_bcd(std::uint16_t bcd) {
    for (const Chip& c : chips)
        if (c.bcd_device == bcd) return &c;
    return nullptr;
}

const Chip* chip_for_type(unsigned type) {
    for (const Chip& c : chips)
        if (c.d2xx_type == type) return &c;
    return nullptr;
}

// A pid that is not listed ranks one past the last: 0x6010 gives 2, 0x6011 gives 3. On Linux,
// candidates() drops that rank when no ids are given and sorts the rest by it.
std::ptrdiff_t default_rank(std::uint16_t pid) {
    return std::find(std::begin(default_pids), std::end(default_pids), pid) -
           std::begin(default_pids);
}

std::string not_found(const Selector& sel) {
    // The vendor id alone picks the wording, since parse_selector() lets through both ids or
    // neither.
    std::string what = sel.vid ? "no USB device " + wiring::usb_ids(sel.vid, sel.pid)
                               : std::string("no FTDI adapter (FT232R, FT232H or FT2232H)");
    if (!sel.serial.empty()) what += " with serial " + sel.serial;
    return what + " found on USB; plug the adapter in" +
           (sel.vid ? ", or check its ids with lsusb" : ", or name it with --adapter=ftdi:VID:PID");
}

std::string unusable(const Chip* chip, const Selector& sel, const std::string& who,
                     const std::string& node) {
    // This test must come first, as the lines below read the chip. Usb::open on Linux also relies
    // on it: it dereferences its chip pointer once this function has returned an empty string.
    if (!chip)
        return who + " is not an FT232R, FT232H, FT2232H or FT4232H, which the adapter needs for "
                     "synchronous bit-bang";
    // An interface not named is 0, below every letter, so it passes on each chip. On an FT2232H,
    // 'B' passes and 'C' goes on to the error.
    if (sel.interface <= chip->last_interface) return {};
    const std::string where = std::string("the ") + chip->name + " at " + node;
    // A chip with a single interface leaves no other letter to suggest, so the advice is to drop
    // the option.
    if (chip->last_interface == 'A')
        return where + " has one interface, A; drop interface=" + sel.interface;
    return where + " has interfaces A to " + chip->last_interface + ", not " + sel.interface +
           "; name one of those";
}

std::string in_use(const std::string& who) {
    return who + " is in use by another program; end that program and try again";
}

std::string device_line(const Chip* chip, std::uint16_t vid, std::uint16_t pid,
                        const std::string& serial, const std::string& node) {
    // The listing also shows chips that are not in the table; a null `chip` gives "FTDI chip" in
    // place of a model name.
    std::string l =
        "FTDI " + std::string(chip ? chip->name : "chip") + " " + wiring::usb_ids(vid, pid);
    if (!serial.empty()) l += " serial " + serial;
    return l + " at " + node;
}

std::string not_counted(const std::string& device, std::uint16_t vid, std::uint16_t pid) {
    const std::string ids = wiring::usb_ids(vid, pid);
    return device +
           ": not counted without an adapter named (an FTDI chip may be a serial cable of "
           "something else); use it with --adapter=ftdi:" +
           ids + ", or count it with 'search = ftdi:" + ids + "' in the configuration file";
}

// The text starts with a colon because the listing appends it to a device line. Interface 0 makes
// format_selector() leave that part out, and an empty serial drops out the same way.
std::string probe_with(std::uint16_t vid, std::uint16_t pid, const std::string& serial) {
    return ": pagerprog probe --adapter=" + format_selector({vid, pid, serial, 0});
}

std::string who(std::uint16_t vid, std::uint16_t pid, const std::string& node) {
    return "the FTDI adapter " + wiring::usb_ids(vid, pid) + " at " + node;
}

// Takes a reference, so the chip must be a known one. On Linux the serial is empty here unless the
// selector named one, because candidates() reads it only then.
std::string description(const Chip& chip, std::uint16_t vid, std::uint16_t pid,
                        const std::string& serial) {
    std::string d = std::string(chip.name) + " " + wiring::usb_ids(vid, pid);
    if (!serial.empty()) d += " serial " + serial;
    return d;
}

} // namespace pager::ftdi::lines
