// pagerprog: programs a radio pager's configuration EEPROM through a passive
// adapter on the parallel port, or through the built-in simulated adapter.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/options.h"
#include "control/control.h"
#include "image/password.h"
#include "image/settings.h"
#include "link/bus.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/ppdev.h"
#include "platform/program_end.h"
#include "platform/terminal.h"
#include "platform/trace.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "sim/sim_adapter.h"

using namespace pager;

namespace {
int usage_error(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n%s\n", message.c_str(), usage_line);
    return 2;
}

int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "pagerprog: %s\n", message.c_str());
    return status;
}
} // namespace

int main(int argc, char** argv) {
    ParseResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const Options& opt = parsed.options;
    if (opt.help) {
        std::printf("%s\n\n%s", usage_line, help_text);
        return 0;
    }
    if (opt.version) {
        std::printf("%s\n", version_text);
        return 0;
    }
    // The pager's password word: checked before the screen starts, never shown.
    PasswordResult password = load_password();
    if (!password.value) {
        std::fprintf(stderr, "pagerprog: %s\n", password.error.c_str());
        return 2;
    }
    configured_password = PassWord = *password.value;

    for (auto [fd, name] : {std::pair{STDIN_FILENO, "input"}, std::pair{STDOUT_FILENO, "output"}})
        if (!isatty(fd))
            return fail(std::string("standard ") + name +
                        " is not a terminal; run pagerprog in a terminal of 80 x 25 or larger");

    std::unique_ptr<PpdevPorts> ppdev;
    if (!opt.simulate) {
        // Real ports: opened and claimed before the screen starts, so each
        // problem is one line on stderr. Released by the destructor on
        // every way out, signals included (they unwind as ProgramExit).
        try {
            ppdev = std::make_unique<PpdevPorts>(
                choose_parports(PpdevRoots::from_environment(), opt.port, probe_bases));
        } catch (const PortError& e) {
            return fail(e.message);
        }
        if (opt.port) probe_bases = {ppdev->bases().front()};
        set_ports(ppdev.get());
    }

    // The memory file and the trace are checked before the screen starts; a
    // refused one ends the run with one line and leaves the file as it was.
    // Until the screen is up, any failure removes a memory file this run
    // created and the trace's new file, and changes no file that was there.
    std::string file_error;
    std::unique_ptr<MemoryFile> memory_file;
    if (opt.memory_file && !(memory_file = MemoryFile::open(*opt.memory_file, file_error)))
        return fail(file_error, 2);
    struct FailedStart {
        MemoryFile* file;
        bool started = false;
        ~FailedStart() {
            if (file && !started) file->remove_if_created();
        }
    } failed_start{memory_file.get()};
    std::unique_ptr<VcdTrace> trace;
    if (opt.trace) {
        VcdTrace::FileId memory_id{};
        if (memory_file) memory_id = {memory_file->device(), memory_file->inode()};
        if (!(trace = VcdTrace::open(*opt.trace, file_error, memory_file ? &memory_id : nullptr)))
            return fail(file_error, 2);
    }

    std::unique_ptr<Eeprom93C66> memory; // after memory_file: it stores into the file
    std::unique_ptr<SimAdapter> sim;
    if (opt.simulate) {
        SimAdapterOptions so;
        so.base = opt.sim_base;
        so.no_adapter = opt.no_adapter;
        so.unplug_after = opt.unplug_after.value_or(0);
        so.access_ns = opt.sim_access_ns;
        sim = std::make_unique<SimAdapter>(so);
        if (!opt.no_pager) { // without the pager DO floats high
            memory = std::make_unique<Eeprom93C66>(memory_file ? memory_file->bytes() : nullptr,
                                                   EepromFaults{opt.never_ready, opt.stuck_words},
                                                   opt.sim_write_cycle_ms * 1000, opt.sim_part);
            memory->set_sink(memory_file.get());
            sim->attach(memory.get());
        }
        set_ports(sim.get());
    }
    if (trace) {
        VcdTrace::Setup ts;
        if (sim) {
            ts.base = [b = opt.sim_base] { return b; };
            ts.probe_do = [s = sim.get()] { return s->line_do(); };
        } else {
            ts.base = [] { return lptdata; }; // the lines once detection found the port
        }
        trace->attach(ports(), std::move(ts));
        set_ports(trace.get());
    }

    set_bus_timing(*opt.bus);

    install_signal_handlers();
    int status = 0;
    std::string end_message;
    try {
        TerminalConsole terminal;
        failed_start.started = true;
        set_console(&terminal);
        try {
            pager_main();
        } catch (const ProgramExit& e) {
            status = e.status;
            end_message = e.message;
        } catch (const std::exception& e) {
            // A fault of the program: give the terminal back, then say so.
            set_console(nullptr);
            terminal.shutdown(false);
            set_ports(nullptr);
            return fail(std::string("internal error: ") + e.what());
        }
        set_console(nullptr);
        // Whatever ended the run, the adapter's lines are left idle (a
        // signal may come while an operation has the upper lines up).
        if (lptdata) ports().out(lptdata, 0);
        // A normal end leaves its last screen (the warning) readable; an
        // end by signal leaves the terminal as it was.
        terminal.shutdown(status == 0);
    } catch (const TerminalError& e) {
        return fail(e.message);
    }
    set_ports(nullptr);
    if (!end_message.empty()) fail(end_message);
    if (memory_file && !memory_file->fault().empty()) {
        // The operation showed its error; this says why.
        fail(memory_file->fault());
        if (status == 0) status = 1;
    }
    if (memory && memory->violations()) {
        // The bus broke the simulated part's AC limits: on a real one of its
        // class the data moved would not be trustworthy.
        fail("the simulated " + std::string(opt.sim_part->name) + " part saw " +
             std::to_string(memory->violations()) + " AC timing violations (" +
             memory->violation_summary() + ")");
        if (status == 0) status = 1;
    }
    if (trace && !trace->close(file_error)) {
        // An incomplete trace is a failure, not a quiet success.
        fail(file_error);
        if (status == 0) status = 1;
    }
    if (ppdev) {
        ppdev->release();
        if (!ppdev->fault().empty()) return fail(ppdev->fault());
        // The warning screen ended the run: say which ports it never tried.
        if (!opt.port && status == 0 && lptdata == 0) {
            std::string note = unprobed_ports_note(PpdevRoots::from_environment(), probe_bases);
            if (!note.empty()) std::fprintf(stderr, "pagerprog: %s\n", note.c_str());
        }
    }
    return status;
}
