#include "app/compose.h"

#include <array>
#include <cstdio>

#include "ftdi/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "link/registers.h"
#include "platform/ppdev.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "sim/sim_adapter.h"

namespace pager {

void report(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n", printable(message).c_str()); // names may hold ESC
}

Chain::~Chain() {
    // Until the screen is up, any failure removes a memory file this run
    // created, and changes no file that was there.
    if (memory_file && !started) memory_file->remove_if_created();
    while (!parts_.empty())
        parts_.pop_back();
}

namespace {

// The built-in simulated adapter, with the pager's memory behind it unless
// --sim-fault=no-pager, kept in a file with --simulate=FILE.
std::optional<StartError> open_simulated(const Options& opt, Chain& chain) {
    std::string error;
    if (opt.memory_file) {
        // Checked before the screen starts; a refused one is left as it was.
        chain.memory_file = chain.keep(MemoryFile::open(*opt.memory_file, error));
        if (!chain.memory_file) return StartError{error, 2};
    }
    SimAdapterOptions so;
    so.base = opt.sim_base;
    so.no_adapter = opt.no_adapter;
    so.unplug_after = opt.unplug_after.value_or(0);
    so.access_ns = opt.sim_access_ns;
    SimAdapter* sim = chain.keep(std::make_unique<SimAdapter>(so));
    if (!opt.no_pager) { // without the pager DO floats high
        MemoryFile* file = chain.memory_file;
        Eeprom93C66* memory = chain.keep(std::make_unique<Eeprom93C66>(
            file ? file->bytes() : nullptr, EepromFaults{opt.never_ready, opt.stuck_words},
            opt.sim_write_cycle_ms * 1000, opt.sim_part));
        memory->set_sink(file);
        sim->attach(memory);
        chain.checks.push_back([memory, part = opt.sim_part](int& status) {
            if (!memory->violations()) return;
            // The bus broke the simulated part's AC limits: on a real one of
            // its class the data moved would not be trustworthy.
            report("the simulated " + std::string(part->name) + " part saw " +
                   std::to_string(memory->violations()) + " AC timing violations (" +
                   memory->violation_summary() + ")");
            if (status == 0) status = 1;
        });
    }
    chain.port = sim;
    chain.trace_base = [b = opt.sim_base] { return b; };
    chain.probe_do = [sim] { return sim->line_do(); };
    chain.trace_clock = VcdTrace::Clock::bus;
    return std::nullopt;
}

// Real parallel ports through ppdev: opened and claimed before the screen
// starts, so each problem is one line on stderr; released on every way out,
// signals included (they unwind as ProgramExit).
std::optional<StartError> open_ppdev(const Options& opt, Chain& chain) {
    PpdevPorts* ppdev = nullptr;
    try {
        // Probing passes over a busy or denied port (a printer on parport0
        // must not hide an adapter on parport1); a named port must work.
        ppdev = chain.keep(std::make_unique<PpdevPorts>(
            choose_parports(PpdevRoots::from_environment(), opt.port, chain.probe_bases),
            !opt.port));
    } catch (const PortError& e) {
        return StartError{e.message, 1};
    }
    if (opt.port) chain.probe_bases = {ppdev->bases().front()};
    chain.port = ppdev;
    chain.trace_base = [] { return lptdata; }; // the lines once detection found the port
    chain.finish = [ppdev, named = opt.port.has_value(),
                    bases = chain.probe_bases](const FormEnd& end, int& status) {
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

// An FTDI chip in synchronous bit-bang mode: found, claimed and its loopback
// checked before the screen starts. It brings a bus of its own; for the
// start-up detection it also shows the parallel adapter's registers at one
// base. Its trace is recorded by its bit-bang clock. Unplugged during the
// run: the operation failed on the form, and the run ends with one line and
// status 1.
std::optional<StartError> open_ftdi(const Options& opt, Chain& chain) {
    std::string error;
    ftdi::FtdiBus* usb = chain.keep(
        ftdi::FtdiBus::open(*opt.adapter, opt.pins.value_or(ftdi::PinMap{}), *opt.bus, error));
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
    chain.checks.push_back([usb](int& status) {
        usb->set_recorder(nullptr); // the trace closes next
        if (usb->fault().empty()) return;
        report(usb->fault());
        status = 1;
    });
    return std::nullopt;
}

constexpr std::array<BackEnd, 3> table{{
    {"simulate", [](const Options& o) { return o.simulate; }, open_simulated},
    {"ftdi", [](const Options& o) { return o.adapter.has_value(); }, open_ftdi},
    {"ppdev", [](const Options&) { return true; }, open_ppdev},
}};

} // namespace

const std::span<const BackEnd> back_ends{table};

std::optional<StartError> build_chain(const Options& opt, Chain& chain) {
    for (const BackEnd& b : back_ends) {
        if (!b.chosen(opt)) continue;
        if (auto failed = b.open(opt, chain)) return failed;
        break;
    }
    if (!chain.bus) chain.port_bus = chain.keep(std::make_unique<ParallelPortBus>(*opt.bus));
    if (opt.trace) {
        if (!chain.port) return StartError{"--trace needs an adapter on a port", 2};
        std::string error;
        VcdTrace::FileId memory_id{};
        if (chain.memory_file)
            memory_id = {chain.memory_file->device(), chain.memory_file->inode()};
        chain.trace =
            chain.keep(VcdTrace::open(*opt.trace, error, chain.memory_file ? &memory_id : nullptr));
        if (!chain.trace) return StartError{error, 2};
        if (chain.trace_itself)
            chain.trace_itself(*chain.trace);
        else
            chain.trace->attach(*chain.port, {chain.trace_base, chain.probe_do, chain.trace_clock});
    }
    return std::nullopt;
}

void install(const Chain& chain) {
    set_ports(chain.trace && !chain.trace_itself ? chain.trace : chain.port);
    set_bus(chain.bus ? chain.bus : chain.port_bus);
}

void idle_lines(const Chain& chain) {
    if (!chain.bus && lptdata) ports().out(lptdata, 0);
}

int finish_run(Chain& chain, const FormEnd& end) {
    set_ports(nullptr);
    set_bus(nullptr);
    int status = end.status;
    if (!end.message.empty()) report(end.message);
    // Once more at the end: a file cut, removed or replaced after the last
    // word no longer holds the pager, and the run must not end as if it did.
    if (chain.memory_file) chain.memory_file->check();
    if (chain.memory_file && !chain.memory_file->fault().empty()) {
        // The operation showed its error; this says why.
        report(chain.memory_file->fault());
        if (status == 0) status = 1;
    }
    for (const auto& check : chain.checks)
        check(status);
    std::string error;
    if (chain.trace && !chain.trace->close(error)) {
        // An incomplete trace is a failure, not a quiet success.
        report(error);
        if (status == 0) status = 1;
    }
    if (chain.finish) chain.finish(end, status);
    return status;
}

} // namespace pager
