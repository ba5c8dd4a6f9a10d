// The FTDI chip beneath the bit-bang stream (ftdi/bus.h): found, opened,
// put in synchronous bit-bang mode at the stream's clock, and its exchanges
// run, one write of bytes and the read of as many answers. On Linux through
// libftdi1 and libusb (ftdi/usb.cpp); on Windows through FTDI's D2XX
// library, FTD2XX.DLL, loaded at run time (ftdi/usb_windows.cpp). The bytes,
// their answers and the exchanges are the same on both.
//
// Errors are one line each that names the fix: no adapter, no device of the
// ids given, a chip that cannot bit-bang or lacks the interface named, no
// access to it, a chip held by another program (or the kernel's serial
// driver), one that stops answering mid-operation (pulled out).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "ftdi/pins.h"

struct ftdi_context;

namespace pager::ftdi {

// One period of the bit-bang clock, in ns: the chip clocks its pins at 16
// times the rate it is programmed with, 400000 bytes a second at most.
inline constexpr std::uint32_t byte_ns = 2500;
inline constexpr std::uint32_t programmed_rate = 25000;
static_assert(1'000'000'000 / (16 * programmed_rate) == byte_ns);
// The rate libftdi is given: in bit-bang mode it programs four times this
// (25000 baud, divisor 120 of the 3 MHz base; 480 of the H chips' 12 MHz).
inline constexpr int bitbang_rate = 6250;
static_assert(4 * bitbang_rate == programmed_rate);
// The rate FTD2XX.DLL is given: it passes the value through to the divisor,
// so the pins run at 16 times it, as with libftdi's.
inline constexpr unsigned long d2xx_bitbang_rate = programmed_rate;
// One exchange carries this many bytes at most (its sizing: ftdi/usb.cpp).
inline constexpr std::size_t exchange_max = 16384;
// The answers of one exchange with their 2 status bytes a 64-byte packet
// (62 answers each on a full-speed chip): 265 packets, 16960 bytes.
inline constexpr std::size_t read_chunk = (exchange_max / 62 + 1) * 64;

// Every FTDI chip on USB, one line each: its name, ids, serial, node and the
// option that probes it (or why it cannot be used); `problem`: the line
// saying USB cannot be listed. Opens none for longer than reading its serial.
std::vector<std::string> list_adapters(std::string& problem);
// The default search: the chips of the ids in `named` (an FTDI chip may be a
// serial cable of something else, so it counts only when named), each with
// the --adapter text that picks it; every other FTDI chip seen is a note
// naming how to count it.
SearchResult search_adapters(std::span<const Selector> named);

class Usb {
  public:
    // Windows: FTDI's library, loaded at run time.
    struct Library;

    // The first chip the selector names, opened and claimed, in synchronous
    // bit-bang with the pins of `outputs` driven, its clock the stream's and
    // its queues empty; nullptr and a one-line error naming the fix.
    static std::unique_ptr<Usb> open(const Selector& sel, std::uint8_t outputs, std::string& error);
    ~Usb(); // bit-bang off (unless it stopped answering), the chip released
    Usb(const Usb&) = delete;
    Usb& operator=(const Usb&) = delete;

    // One exchange: `n` bytes (at most exchange_max) out, their `n` answers
    // into `rx`. False when the chip did not take them all or answer them all.
    bool exchange(const std::uint8_t* tx, std::uint8_t* rx, std::size_t n);

    // "the FTDI adapter 0403:6001 at /dev/bus/usb/001/002", for error lines.
    const std::string& who() const { return who_; }
    // The chip as found: "FT232R 0403:6001 serial A1B2C3".
    const std::string& description() const { return description_; }

  private:
    Usb() = default;

    ftdi_context* ctx_ = nullptr;
    Library* library_ = nullptr;
    void* handle_ = nullptr; // the library's FT_HANDLE
    bool failed_ = false;
    std::string who_, description_;
};

// What both transports say alike.
namespace lines {
// A chip that can bit-bang the adapter, by its USB release number (bcdDevice)
// or the D2XX library's device type.
struct Chip {
    std::uint16_t bcd_device;
    unsigned d2xx_type;
    const char* name;
    char last_interface;
};
const Chip* chip_for_bcd(std::uint16_t bcd);
const Chip* chip_for_type(unsigned type);
// Without ids: the first of these found (an FT4232H is taken only when named).
inline constexpr std::uint16_t default_pids[] = {0x6001, 0x6014, 0x6010};
// Where `pid` stands among default_pids; their count when it is none of them.
std::ptrdiff_t default_rank(std::uint16_t pid);

// No chip of the selector found.
std::string not_found(const Selector& sel);
// `chip` (nullptr: not one that bit-bangs) and the interface the selector
// names; empty when it can be used, else the error line.
std::string unusable(const Chip* chip, const Selector& sel, const std::string& who,
                     const std::string& node);
std::string in_use(const std::string& who);
// "FTDI FT232R 0403:6001 serial A1 at NODE".
std::string device_line(const Chip* chip, std::uint16_t vid, std::uint16_t pid,
                        const std::string& serial, const std::string& node);
// A chip seen that does not count without being named.
std::string not_counted(const std::string& device, std::uint16_t vid, std::uint16_t pid);
// probe's listing of a chip that can be used.
std::string probe_with(std::uint16_t vid, std::uint16_t pid, const std::string& serial);
// "the FTDI adapter 0403:6001 at NODE".
std::string who(std::uint16_t vid, std::uint16_t pid, const std::string& node);
// "FT232R 0403:6001 serial A1".
std::string description(const Chip& chip, std::uint16_t vid, std::uint16_t pid,
                        const std::string& serial);
} // namespace lines

} // namespace pager::ftdi
