#include "ppdev/backend.h"

#include <array>
#include <cctype>
#include <memory>
#if PAGERPROG_HAS_PPDEV
#include <unistd.h>
#endif

#include "link/link.h"
#include "platform/hex.h"
#include "platform/parse.h"
#if PAGERPROG_HAS_PPDEV
#include "ppdev/ppdev.h"
#endif

namespace pager {

namespace {

const PpdevSettings& own(const BackEndSettings& s) {
    return static_cast<const PpdevSettings&>(s);
}

// --port names a device (a path, or a name such as parport1 under /dev) or
// an I/O base; anything else is a mistake of the command line.
std::string set_port(BackEndSettings& b, const OptionValue& v) {
    const std::string& text = v.text;
    std::uint64_t base = 0;
    const bool numeric = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
    if (numeric ? parse_number(text, 0xFFFD, base) && base != 0
                : text.find('/') != std::string::npos ||
                      (text.rfind("parport", 0) == 0 && text.size() > 7 &&
                       text.find_first_not_of("0123456789", 7) == std::string::npos)) {
        static_cast<PpdevSettings&>(b).port = text;
        return {};
    }
    return "--port needs a device such as /dev/parport0 or parport1, or a port base from 0x1 "
           "to 0xFFFD such as 0x378, not '" +
           printable(text) + "'";
}

constexpr std::array<BackEndOption, 1> options{{
    {.text = {.name = "--port",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--port=DEV|BASE]",
              .shown = "--port=DEV|BASE",
              .help = "use this port alone (/dev/parport1, or a base such as 0xD010);\n"
                      "without it 0x378, 0x278 and 0x3BC are probed"},
     .apply = set_port},
}};

#if PAGERPROG_HAS_PPDEV
// Real parallel ports through ppdev: opened and claimed before the screen
// starts, so each problem is one line on stderr; released on every way out,
// signals included (they unwind as ProgramExit).
std::optional<Problem> open(const BackEndSettings& b, const OpenFor&, Chain& chain) {
    const std::optional<std::string>& port = own(b).port;
    auto chosen = choose_parports(PpdevRoots::from_environment(), port, chain.probe_bases);
    if (chosen.error) return Problem{chosen.error->message};
    // Probing passes over a busy or denied port (a printer on parport0 must
    // not hide an adapter on parport1); a named port must work.
    auto opened = PpdevPorts::open(chosen.value, !port);
    if (opened.error) return Problem{opened.error->message};
    PpdevPorts* ppdev = chain.keep(std::move(opened.value));
    if (port) chain.probe_bases = {ppdev->bases().front()};
    chain.port = ppdev;
    chain.describe = [ports = chosen.value] {
        for (const Parport& p : ports)
            if (p.base == lptdata)
                return "parallel port " + p.device + " at " + hex4(p.base, Hex::base);
        return lptdata ? "parallel port at " + hex4(lptdata, Hex::base) : std::string();
    };
    chain.trace_base = [] { return lptdata; }; // the lines once detection found the port
    chain.finish = [ppdev, named = port.has_value(), bases = chain.probe_bases](const RunEnd& end,
                                                                                int& status) {
        ppdev->release();
        // After the end, where stderr is seen: why a port was not probed.
        for (const std::string& line : ppdev->passed_over())
            report(line);
        if (!ppdev->fault().empty()) {
            report(ppdev->fault());
            status = 1;
            return;
        }
        // The warning screen ended the run: say which ports it never tried.
        if (!named && status == 0 && !end.adapter_found) {
            std::string note = unprobed_ports_note(PpdevRoots::from_environment(), bases);
            if (!note.empty()) report(note);
        }
    };
    return std::nullopt;
}

// Every port the kernel lists, and whether its device can be opened; none is
// opened or claimed (a printer may own one).
AdapterList list() {
    AdapterList found;
    std::vector<std::string>& lines = found.adapters;
    for (const Parport& p : list_parports(PpdevRoots::from_environment())) {
        std::string l = "parallel port " + p.device + " at " + hex4(p.base, Hex::base);
        if (::access(p.device.c_str(), F_OK) != 0)
            l += ": no device file; load ppdev (modprobe ppdev)";
        else if (::access(p.device.c_str(), R_OK | W_OK) != 0)
            l += ": permission denied; join group lp (or run as root)";
        else
            l += ": pagerprog probe --port=" + p.device;
        lines.push_back(l);
    }
    return found;
}
#else
// A build without ppdev (Windows): --port parses as anywhere, and the port
// is one line naming where it works.
constexpr const char* no_ppdev = "parallel ports are reached through Linux's ppdev driver, which "
                                 "this build does not have; use --simulate here, or pagerprog on "
                                 "Linux for a parallel-port adapter";
std::optional<Problem> open(const BackEndSettings&, const OpenFor&, Chain&) {
    return Problem{no_ppdev};
}
AdapterList list() {
    return {{}, {no_ppdev}};
}
#endif

} // namespace

const BackEnd ppdev_back_end{
    .name = "ppdev",
    .chosen_by = "--port",
    .options = options,
    .defaults = [] { return std::unique_ptr<BackEndSettings>(std::make_unique<PpdevSettings>()); },
    .chosen = [](const BackEndSettings& b) { return own(b).port.has_value(); },
    .open = open,
    .list = list,
    .listed_as = "parallel port",
    .configured_by = "--port",
};

} // namespace pager
