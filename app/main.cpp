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
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "platform/terminal.h"
#include "sim/sim_adapter.h"

using namespace pager;

namespace {
int usage_error(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n%s\n", message.c_str(), usage_line);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n", message.c_str());
    return 1;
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

    std::unique_ptr<PortIO> port_backend;
    std::unique_ptr<SimAdapter> sim;
    if (opt.simulate) {
        SimAdapterOptions so;
        so.base = opt.sim_base;
        so.no_adapter = opt.no_adapter;
        sim = std::make_unique<SimAdapter>(so);
        set_ports(sim.get());
    }
    // Without --simulate: no hardware back end yet, so detection finds no port.

    install_signal_handlers();
    int status = 0;
    try {
        TerminalConsole terminal;
        set_console(&terminal);
        try {
            pager_main();
        } catch (const ProgramExit& e) {
            status = e.status;
        } catch (const std::exception& e) {
            // A fault of the program: give the terminal back, then say so.
            set_console(nullptr);
            terminal.shutdown();
            set_ports(nullptr);
            return fail(std::string("internal error: ") + e.what());
        }
        set_console(nullptr);
        terminal.shutdown();
    } catch (const TerminalError& e) {
        return fail(e.message);
    }
    set_ports(nullptr);
    return status;
}
