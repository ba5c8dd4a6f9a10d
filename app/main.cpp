// pagerprog: programs a radio pager's configuration EEPROM through a passive
// adapter on the parallel port, or through the built-in simulated adapter.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/compose.h"
#include "app/options.h"
#include "commands/files.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/password.h"
#include "image/settings.h"
#include "link/bus.h"
#include "link/link.h"
#include "platform/arguments.h"
#include "platform/calendar.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/problem.h"
#include "platform/program_end.h"
#include "platform/terminal.h"
#include "platform/user_terminal.h"

using namespace pager;

namespace {
// Every line on stderr goes through printable(): a file or device name in
// it may hold control codes, which must not reach the terminal raw.
// A usage error is its line and where the whole usage is (as GNU programs
// say it), not the usage itself, which fills several lines of a terminal.
int usage_error(const std::string& message) {
    write_error_line(stderr, message);
    std::fputs("Try 'pagerprog --help' for more information.\n", stderr);
    return int(ExitStatus::usage);
}

int fail(const std::string& message, int status = int(ExitStatus::device)) {
    write_error_line(stderr, message);
    return status;
}

// The commands' world: the chain of the composition root, built for each
// pager and finished after it, told which pager of a batch it is (a back end
// may give each its own file).
class AppWorld final : public CommandWorld {
  public:
    explicit AppWorld(const Options& o) : opt_(o) {}
    ~AppWorld() override { (void)detach(); }

    std::string attach(unsigned index) override {
        index_ = index;
        failed_.reset();
        chain_ = std::make_unique<Chain>();
        if (auto failed = build_chain(opt_, *chain_, index)) {
            chain_.reset();
            attach_status_ = failed->status;
            // With no adapter named, no port to try sends detection to USB.
            if (!opt_.searching || failed->status != ExitStatus::device) return failed->line;
            failed_ = failed;
            return {};
        }
        chain_->started = true; // a memory file made for the pager stays
        install(*chain_);
        probe_bases_ = chain_->probe_bases;
        lptdata = 0;
        return {};
    }

    std::optional<Problem> find() override {
        Detection d = detect(opt_, chain_, failed_, index_);
        if (chain_) {
            chain_->started = true;
            probe_bases_ = chain_->probe_bases;
        }
        if (d.found) return std::nullopt;
        if (d.problem) return d.problem;
        return Problem{no_adapter_line};
    }

    ExitStatus attach_status() override { return attach_status_; }

    bool detach() override {
        if (!chain_) return true;
        idle_lines(*chain_);
        RunEnd end;
        end.adapter_found = lptdata != 0;
        const int status = finish_run(*chain_, end);
        chain_.reset();
        return status == 0;
    }

    void wait_ms(unsigned ms) override {
        // In short steps, so that a signal ends the wait at once.
        const std::uint64_t end = steady_us() + std::uint64_t(ms) * 1000;
        for (;;) {
            poll_signals();
            const std::uint64_t now = steady_us();
            if (now >= end) break;
            const std::uint64_t left = std::min<std::uint64_t>(end - now, 20000);
            std::this_thread::sleep_for(std::chrono::microseconds(left));
        }
    }
    std::time_t now() override { return std::time(nullptr); }

    bool can_ask() override { return tty_.open(); }
    // Keys typed before the question are dropped, so an Enter pressed while
    // the last pager was busy cannot start the next one. A terminal that
    // went away ends the run as SIGHUP would.
    std::optional<std::string> ask(const std::string& question) override {
        return tty_.ask(question);
    }
    bool err_is_terminal() override { return is_terminal(2); }
    std::string adapter() override {
        return chain_ && chain_->describe ? chain_->describe() : std::string();
    }
    void adapter_found() override {
        // Once a run; a batch names it again only when it changes (a memory
        // file of each pager's own), and only with --verbose: its other
        // lines are one a pager.
        const std::string a = adapter();
        if (opt_.quiet || a.empty() || a == named_) return;
        if (opt_.count && !opt_.verbose && !named_.empty()) return;
        named_ = a;
        write_error_line(stderr, "adapter: " + a);
    }
    std::span<const std::uint16_t> probe_bases() override { return probe_bases_; }
    // A bus of its own and no ports of a parallel adapter: a USB one.
    bool adapter_is_usb() override { return chain_ && chain_->bus; }
    std::string loopback_stand_in() override {
        return chain_ ? chain_->loopback_stand_in : std::string();
    }

  private:
    const Options& opt_;
    std::unique_ptr<Chain> chain_;
    std::optional<Problem> failed_; // the ports' start, when it failed
    unsigned index_ = 0;
    ExitStatus attach_status_ = ExitStatus::device;
    std::vector<std::uint16_t> probe_bases_{port_bases.begin(), port_bases.end()};
    UserTerminal tty_;
    std::string named_; // the adapter last named on stderr
};

int run_commands(const Options& opt) {
    // A back end's file for each pager of a batch, checked before any is made.
    if (std::string e = check_batch(opt); !e.empty()) return usage_error(e);
    install_signal_handlers();
    AppWorld world(opt);
    int status = 0;
    try {
        status = run_command(opt, world, stdout, stderr);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    if (!world.detach() && status == 0) status = 1;
    if (std::fflush(stdout) != 0 && status == 0) status = fail("cannot write the results");
    return status;
}

// --help or --version: the text on standard output, and nothing else run.
int print_help_or_version(const Options& opt) {
    if (opt.help)
        std::printf("%s\n\n%s", std::string(usage_line).c_str(), std::string(help_text).c_str());
    else
        std::printf("%s\n", version_text);
    // Into a full disk the text never arrived: that is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(std::string("cannot write the ") + (opt.help ? "help text" : "version") + ": " +
                    std::strerror(errno));
    return 0;
}
// "pager A1234560", or "the pager" for words that hold no pager address.
std::string pager_named(const Words& words) {
    const std::uint32_t a = unpack_address(words[0], words[1]);
    return a <= highest_address ? "pager A" + std::to_string(a) : "the pager";
}

// The form's end lines, the screen gone: the adapter it used, then each copy
// kept and each failure of its operations, in order; where stderr still
// takes them (a lost terminal takes none).
void say_form_end(Chain& chain, const FormEnd& end) {
    if (end.adapter_found && chain.describe)
        if (const std::string a = chain.describe(); !a.empty()) report("adapter: " + a);
    for (const std::string& line : form_notes)
        report(line);
}
} // namespace

int main(int argc, char** argv) {
    // Started with a standard descriptor closed and no /dev/null to put
    // there: refused as a command line is, before anything is opened.
    if (!open_closed_standard_descriptors()) return int(ExitStatus::usage);
    ParseResult parsed =
        parse_options(program_arguments(argc, argv), adapter_config(load_config_file()));
    if (!parsed.error.empty())
        return parsed.usage ? usage_error(parsed.error) : fail(parsed.error, 2);
    const Options& opt = parsed.options;
    if (opt.help || opt.version) return print_help_or_version(opt);
    // The pager's password word: checked before the screen starts, never shown.
    PasswordResult password = load_password();
    if (!password.value) {
        return fail(password.error, 2);
    }
    configured_password = PassWord = *password.value;
    if (opt.command != Command::form) return run_commands(opt);
    read_at_start = opt.read_at_start;

    // Every whole read of the form that completed with the memory answering
    // is kept, F4's and F1's before its first word (a blank pager holds
    // nothing to keep); each copy is named when the form ends. --no-backup
    // leaves F1 as the form has it, with no read before its write.
    if (!opt.no_backup)
        keep_copy = [](const Words& image, const char* operation) -> std::string {
            Words words{};
            for (std::size_t n = 0; n < words.size(); ++n)
                words[n] = image[n] & 0xFFFF;
            if (is_blank(words)) {
                note_operation(operation, blank_pager_line);
                return {};
            }
            std::string path;
            bool earlier = false;
            std::string e = save_backup(words, std::time(nullptr), path, &earlier);
            if (!e.empty()) return e + " (--no-backup works without a copy)";
            note_operation(operation, "what " + pager_named(words) + " held is kept in " + path +
                                          (earlier ? " (an earlier backup, the same words)" : ""));
            return {};
        };

    for (auto [fd, name] : {std::pair{0, "input"}, std::pair{1, "output"}})
        if (!is_terminal(fd))
            return fail(std::string("standard ") + name +
                        " is not a terminal; run pagerprog in a terminal of 80 x 25 or larger");

    // No write without a copy: a backups folder that cannot take one is
    // found before the screen starts.
    if (!opt.no_backup)
        if (std::string e = check_backup_folder(); !e.empty())
            return fail(e + "; the form keeps a copy of the pager before F1 writes it "
                            "(--no-backup starts it without)");

    // The back end, the memory file and the trace, before the screen starts:
    // a refused one ends the run with one line and leaves the file as it was.
    // With no adapter named, no port to try goes on to the USB programmers.
    auto owned = std::make_unique<Chain>();
    const std::optional<Problem> failed = build_chain(opt, *owned);
    if (failed) {
        owned.reset();
        if (!opt.searching || failed->status != ExitStatus::device)
            return fail(failed->line, int(failed->status));
    }
    if (owned) install(*owned);

    install_signal_handlers();
    // Detection before the screen, so that a programmer the search found and
    // could not open is one line; the warning screen tells the rest.
    Detection found;
    try {
        found = detect(opt, owned, failed);
    } catch (const ProgramExit& e) {
        if (!e.message.empty()) report(e.message);
        return e.status;
    }
    if (!found.found && !found.warning && found.problem) {
        report(found.problem->line);
        for (const std::string& l : found.problem->more)
            report(l);
        return int(found.problem->status);
    }
    if (!owned) owned = std::make_unique<Chain>(); // the warning screen drives no port
    Chain& chain = *owned;
    // Several programmers found, and those seen but not counted: said after
    // the warning screen.
    chain.checks.push_back([&found](int&) {
        if (found.found) return;
        if (found.problem && found.problem->status == ExitStatus::usage) {
            report(found.problem->line);
            for (const std::string& l : found.problem->more)
                report(l);
            return;
        }
        for (const std::string& l : found.notes)
            report(l);
    });

    FormEnd end;
    try {
        TerminalConsole terminal;
        chain.started = true;
        set_console(&terminal);
        try {
            end = run_form_detected(found.found);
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
    say_form_end(chain, end);
    return finish_run(chain, end);
}
