#include "ftdi/backend.h"

#include <array>
#include <memory>

#include "ftdi/bus.h"
#include "link/registers.h"
#include "platform/parse.h"

namespace pager {

namespace {

FtdiSettings& own(BackEndSettings& s) {
    return static_cast<FtdiSettings&>(s);
}
const FtdiSettings& own(const BackEndSettings& s) {
    return static_cast<const FtdiSettings&>(s);
}

std::string select(BackEndSettings& b, const std::string& text) {
    std::string error;
    own(b).adapter = ftdi::parse_selector(printable(text), error);
    return error;
}

std::string pins(BackEndSettings& b, const std::string& text) {
    std::string error;
    own(b).pins = ftdi::parse_pins(printable(text), error);
    return error;
}

constexpr std::array<OptionText, 2> help{{
    {"--adapter", ValueKind::required, true, "--adapter=ftdi[...]",
     "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]",
     "an FTDI USB adapter (FT232R, FT232H, FT2232H, FT4232H) in\n"
     "bit-bang mode; without ids the first FT232R/FT232H/FT2232H"},
    {"--pins", ValueKind::required, true, "[--pins=...]", "--pins=LINE=PIN,...",
     "its wiring, lines cs sk di do power loop_out loop_in on pins\n"
     "D0-D7 (default cs=D3,sk=D0,di=D1,do=D2,power=D4,\n"
     "loop_out=D5,loop_in=D6)"},
}};

constexpr AdapterRow adapter{
    "ftdi", "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]", select, pins, help,
};

// An FTDI chip in synchronous bit-bang mode: found, claimed and its loopback
// checked before the screen starts. It brings a bus of its own; for the
// start-up detection it also shows the parallel adapter's registers at one
// base. Its trace is recorded by its bit-bang clock. Unplugged during the
// run: the operation failed on the form, and the run ends with one line and
// status 1.
std::optional<StartError> open(const BackEndSettings& b, const OpenFor& what, Chain& chain) {
    const FtdiSettings& s = own(b);
    std::string error;
    ftdi::FtdiBus* usb = chain.keep(
        ftdi::FtdiBus::open(*s.adapter, s.pins.value_or(ftdi::PinMap{}), *what.bus, error));
    if (!usb) return StartError{error, 1};
    RegisterView* registers = chain.keep(std::make_unique<RegisterView>(*usb));
    chain.bus = usb;
    chain.port = registers;
    chain.probe_bases = {registers->base()};
    chain.trace_itself = [usb](VcdTrace& trace) {
        trace.attach_lines();
        usb->set_recorder([t = &trace](std::uint64_t at_ns, std::uint8_t lines,
                                       std::uint8_t inputs) { t->lines(at_ns, lines, inputs); });
    };
    chain.describe = [usb] { return "FTDI " + usb->description(); };
    chain.checks.push_back([usb](int& status) {
        usb->set_recorder(nullptr); // the trace closes next
        if (usb->fault().empty()) return;
        report(usb->fault());
        status = 1;
    });
    return std::nullopt;
}

} // namespace

const BackEnd ftdi_back_end{
    "ftdi",
    "--adapter",
    {},
    &adapter,
    [] { return std::unique_ptr<BackEndSettings>(std::make_unique<FtdiSettings>()); },
    [](const BackEndSettings& b) { return own(b).adapter.has_value(); },
    [](const BackEndSettings&) { return std::string(); },
    nullptr,
    nullptr,
    nullptr,
    open,
    [] {
        AdapterList found;
        std::string problem;
        found.adapters = ftdi::list_adapters(problem);
        if (!problem.empty()) found.problems.push_back(problem);
        return found;
    },
};

} // namespace pager
