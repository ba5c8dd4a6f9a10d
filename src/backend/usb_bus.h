// What the USB adapters' back ends share once their bus is open: the bus
// drives the link itself; for the start-up detection it shows the parallel
// adapter's registers at one base; its trace is recorded by its own clock;
// and a fault it met on the way (pulled out, an exchange that failed) ends
// the run with its one line and status 1, the operation having failed on the
// form already.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/pin_wiring.h"
#include "link/registers.h"
#include "platform/parse.h"
#include "platform/trace.h"

struct libusb_context;
struct libusb_device;

namespace pager {

// "0403:6001", as lsusb shows a device's ids.
using wiring::usb_ids;
// "/dev/bus/usb/001/002": the device node the udev rule must open to the user.
std::string usb_node(libusb_device* dev);

// The fix for a programmer the user may not open.
extern const char* const programmer_rules_fix;

// probe's line for a programmer `head` ("CH341A 1a86:5512") on USB: its serial
// (string descriptor `serial_index`) where it opens, its node, and the probe
// that uses it (`probe`) or, where it may not be opened, the udev rule.
std::string listed_programmer(libusb_device* dev, std::uint8_t serial_index, std::string head,
                              const char* probe);

// libusb's device list, freed with its references when the search is over.
struct UsbDeviceList {
    libusb_device** devices = nullptr;
    long count = 0;
    UsbDeviceList() = default;
    UsbDeviceList(const UsbDeviceList&) = delete;
    UsbDeviceList& operator=(const UsbDeviceList&) = delete;
    ~UsbDeviceList();
};

// A libusb context of its own, for a listing or a search.
struct UsbContext {
    libusb_context* ctx = nullptr;
    UsbContext() = default;
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;
    ~UsbContext();
};

// libusb started in `ctx` and the devices on USB into `dl`; false and the
// line saying why not ("cannot reach USB: ...") in `problem`. `ctx` is the
// caller's to end (libusb_exit), started or not (nullptr then).
bool start_usb(libusb_context*& ctx, UsbDeviceList& dl, std::string& problem);

// The devices on USB into `dl`, libusb started in `c`; false and `problem`
// (opened by `who`, "CH341A programmers") when USB cannot be listed.
bool list_usb_devices(UsbContext& c, UsbDeviceList& dl, const char* who, std::string& problem);

// --adapter=KIND... and --pins of an adapter whose settings `S` keep them as
// `adapter` and `pins`, read by its own parsers (each text escaped first, for
// its error line).
template <class S, auto parse>
std::string read_selector(BackEndSettings& b, const std::string& text) {
    std::string error;
    static_cast<S&>(b).adapter = parse(printable(text), error);
    return error;
}
template <class S, auto parse> std::string read_pins(BackEndSettings& b, const std::string& text) {
    std::string error;
    static_cast<S&>(b).pins = parse(printable(text), error);
    return error;
}

// A USB adapter's --adapter line (`usage` in the usage, `shown` in --help)
// and, where its wiring can be given, its --pins line.
constexpr OptionText adapter_option(const char* usage, const char* shown, const char* help) {
    return {.name = "--adapter",
            .value = ValueKind::required,
            .once = true,
            .usage = usage,
            .shown = shown,
            .help = help};
}
constexpr OptionText pins_option(const char* help) {
    return {.name = "--pins",
            .value = ValueKind::required,
            .once = true,
            .usage = "[--pins=...]",
            .shown = "--pins=LINE=PIN,...",
            .help = help};
}

// A USB back end's settings `S` at their defaults, and chosen once --adapter
// named it (its `adapter` set): for its row.
template <class S> std::unique_ptr<BackEndSettings> usb_settings() {
    return std::make_unique<S>();
}
template <class S> bool adapter_named(const BackEndSettings& b) {
    return static_cast<const S&>(b).adapter.has_value();
}

// `UsbBus` has description(), fault() and set_recorder(at_ns, lines, inputs[,
// sampled]): `sampled` marks the moment the chip read DO (RD in the trace).
template <class UsbBus> void hook_usb_bus(Chain& chain, UsbBus* usb, std::string kind) {
    RegisterView* registers = chain.keep(std::make_unique<RegisterView>(*usb));
    chain.bus = usb;
    chain.port = registers;
    chain.probe_bases = {registers->base()};
    chain.describe = [usb, kind = std::move(kind)] { return kind + usb->description(); };
    chain.trace_itself = [usb](VcdTrace& trace) {
        trace.attach_lines();
        usb->set_recorder(
            [t = &trace](std::uint64_t at_ns, std::uint8_t lines, std::uint8_t inputs,
                         bool sampled = false) { t->lines(at_ns, lines, inputs, sampled); });
    };
    chain.checks.push_back([usb](int& status) {
        // What the stream still holds (a stop's EWDS and idle lines) goes on
        // the wire now, and into the trace: it shows what the pager saw.
        if constexpr (requires { usb->send_rest(); })
            usb->send_rest();
        else
            usb->resolve(); // a frame engine sends what it holds

        usb->set_recorder(nullptr); // the trace closes next
        if (usb->fault().empty()) return;
        report(usb->fault());
        status = 1;
    });
}

// The default search of one kind: the texts of it the configuration names,
// read as its selectors (one it refuses names nothing), then its own search.
template <class Sel, auto parse, auto search_adapters>
SearchResult search_named(std::span<const std::string> named) {
    std::vector<Sel> sel;
    for (const std::string& text : named) {
        std::string error;
        if (auto s = parse(text, error)) sel.push_back(*s);
    }
    return search_adapters(sel);
}

// A build without the adapter's library: its options parse as anywhere, its
// open and its listing are the one line `why` naming what it needs.
template <const char* const& why>
std::optional<Problem> refuse_open(const BackEndSettings&, const OpenFor&, Chain&) {
    return Problem{why};
}
template <const char* const& why> AdapterList refuse_list() {
    return {{}, {why}};
}

// The adapters of one kind that are plugged in, for --list.
template <std::vector<std::string> (*find)(std::string& problem)> AdapterList list_usb() {
    AdapterList found;
    std::string problem;
    found.adapters = find(problem);
    if (!problem.empty()) found.problems.push_back(problem);
    return found;
}

} // namespace pager
