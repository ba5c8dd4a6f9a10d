// pagerprog: programs a radio pager's configuration EEPROM through a passive
// adapter on the parallel port, or through the built-in simulated adapter.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/compose.h"
#include "app/options.h"
#include "control/control.h"
#include "image/password.h"
#include "image/settings.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "platform/terminal.h"

using namespace pager;

namespace {
int usage_error(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n%s\n", message.c_str(), usage_line);
    return 2;
}

int fail(const std::string& message, int status = 1) {
    report(message);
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

    // The back end, the memory file and the trace, before the screen starts:
    // a refused one ends the run with one line and leaves the file as it was.
    Chain chain;
    if (auto failed = build_chain(opt, chain)) return fail(failed->message, failed->status);
    install(chain);

    install_signal_handlers();
    FormEnd end;
    try {
        TerminalConsole terminal;
        chain.started = true;
        set_console(&terminal);
        try {
            end = run_form(chain.probe_bases);
        } catch (const std::exception& e) {
            // A fault of the program: give the terminal back, then say so.
            set_console(nullptr);
            terminal.shutdown(false);
            set_ports(nullptr);
            return fail(std::string("internal error: ") + e.what());
        }
        set_console(nullptr);
        idle_lines(chain);
        // A normal end leaves its last screen (the warning) readable; an
        // end by signal leaves the terminal as it was.
        terminal.shutdown(end.status == 0);
    } catch (const TerminalError& e) {
        return fail(e.message);
    }
    return finish_run(chain, end);
}
