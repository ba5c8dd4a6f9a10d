// The CH341A programmer on USB, through libusb-1.0 (on Windows through WCH's
// CH341DLLA64.DLL, ch341a/usb_windows.cpp, the same stream unchanged): finds the chip in its I/O
// mode, claims interface 0 and runs exchanges of the UIO stream
// (ch341a/stream.h): one bulk OUT transfer to endpoint 0x02 carrying a
// batch's packets, and one bulk IN transfer from 0x82 for each packet that
// samples, up to `ins_in_flight` of them queued at once so that the chip
// never waits for the host to ask for an answer.
//
// Errors are one line each that names the fix: no programmer, no device of
// the ids given, no access to the device node (the udev rule), the chip
// strapped as a USB serial adapter (1a86:5523), a programmer held by another
// program, one that stops answering mid-operation (pulled out).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "ch341a/pins.h"
#include "ch341a/stream.h"

struct libusb_context;
struct libusb_device_handle;

namespace pager::ch341a {

inline constexpr unsigned char endpoint_out = 0x02;
inline constexpr unsigned char endpoint_in = 0x82;
// The same chip strapped as a USB serial adapter (CH340/CH341 serial): no
// I/O mode there.
inline constexpr std::uint16_t serial_pid = 0x5523;
// Vendor request: the chip's version, two bytes (0x0030 on a CH341A).
inline constexpr std::uint8_t request_version = 0x5F;
inline constexpr int ins_in_flight = 32;
// A transfer may take this long beyond the chip's modelled run of its batch.
inline constexpr unsigned timeout_ms = 1000;
// Long enough for the chip to run the whole batch and USB to carry it, in ms.
unsigned timeout_for(const Batch& batch);

// Every CH341 on USB, one line each: a programmer in its I/O mode with its
// ids, serial (when it has one), node and the option that probes it, or the
// chip strapped as a serial adapter and the jumper that mends it.
// `problem`: the line saying USB cannot be listed. Opens none for longer
// than reading its serial.
std::vector<std::string> list_adapters(std::string& problem);
// The default search: every CH341A in its I/O mode (1a86:5512, and the ids
// in `also`), each with the --adapter text that picks it; a chip strapped as
// a serial adapter is a note, not a hit.
SearchResult search_adapters(std::span<const Selector> also);

class Usb {
  public:
    // Windows: WCH's library, loaded at run time (the device by its index).
    struct Library;

    // The first device of the selector's ids, opened and claimed; nullptr and
    // a one-line error naming the problem and its fix.
    static std::unique_ptr<Usb> open(const Selector& sel, std::string& error);
    ~Usb(); // the interface released, the device closed
    Usb(const Usb&) = delete;
    Usb& operator=(const Usb&) = delete;

    // Sends `batch` and reads its answers: the samples of D7..D0 in slot
    // order. False once the chip has stopped answering (fault() says so);
    // from then on every sample reads 0, as from a pulled programmer.
    bool exchange(const Batch& batch, std::vector<std::uint8_t>& samples);

    // "CH341A 1a86:5512 at /dev/bus/usb/001/002".
    const std::string& description() const { return description_; }
    std::uint16_t version() const { return version_; }
    // Why the chip stopped answering; empty while it works.
    const std::string& fault() const { return fault_; }
    std::uint64_t exchanges() const { return exchanges_; }
    std::uint64_t in_transfers() const { return in_transfers_; }

  private:
    Usb() = default;
    // The batch sent and its IN transfers' bytes, one per packet that
    // samples; false (fail() called) when a transfer failed.
    bool run(const Batch& batch, std::vector<std::vector<std::uint8_t>>& answers);
    void fail(const std::string& why);

    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    bool claimed_ = false;
    Library* library_ = nullptr;
    unsigned index_ = 0;
    std::string description_, fault_;
    std::uint16_t version_ = 0;
    std::uint64_t exchanges_ = 0, in_transfers_ = 0;
};

} // namespace pager::ch341a
