// What the USB adapters' back ends share once their bus is open: the bus
// drives the link itself; for the start-up detection it shows the parallel
// adapter's registers at one base; its trace is recorded by its own clock;
// and a fault it met on the way (pulled out, an exchange that failed) ends
// the run with its one line and status 1, the operation having failed on the
// form already.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "link/registers.h"
#include "platform/trace.h"

namespace pager {

// `UsbBus` has description(), fault() and set_recorder(at_ns, lines, inputs).
template <class UsbBus> void hook_usb_bus(Chain& chain, UsbBus* usb, std::string kind) {
    RegisterView* registers = chain.keep(std::make_unique<RegisterView>(*usb));
    chain.bus = usb;
    chain.port = registers;
    chain.probe_bases = {registers->base()};
    chain.describe = [usb, kind = std::move(kind)] { return kind + usb->description(); };
    chain.trace_itself = [usb](VcdTrace& trace) {
        trace.attach_lines();
        usb->set_recorder([t = &trace](std::uint64_t at_ns, std::uint8_t lines,
                                       std::uint8_t inputs) { t->lines(at_ns, lines, inputs); });
    };
    chain.checks.push_back([usb](int& status) {
        usb->set_recorder(nullptr); // the trace closes next
        if (usb->fault().empty()) return;
        report(usb->fault());
        status = 1;
    });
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
