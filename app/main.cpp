// pagerprog: programs a radio pager's configuration EEPROM through a passive
// adapter on the parallel port, or through the built-in simulated adapter.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/compose.h"
#include "app/options.h"
#include "commands/files.h"
#include "control/control.h"
#include "ftdi/bus.h"
#include "image/image.h"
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
// Every line on stderr goes through printable(): a file or device name in
// it may hold control codes, which must not reach the terminal raw.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "pagerprog: %s\n%s\n", printable(message).c_str(), usage_line);
    return 2;
}

int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "pagerprog: %s\n", printable(message).c_str());
    return status;
}

// The commands' world: the same chain of back ends as the form's (port or
// simulated adapter, optional trace), built when a pager is attached; in a
// batch with --simulate=DIR/pager-%02d.bin each pager gets its own memory.
class AppWorld final : public CommandWorld {
  public:
    explicit AppWorld(const Options& o) : opt_(o) {}
    ~AppWorld() override {
        (void)detach();
        finish();
        if (tty_ >= 0) ::close(tty_);
    }

    std::string attach(unsigned index) override {
        std::string error;
        if (opt_.adapter && !ftdi_) {
            if (auto failed = open_ftdi(opt_, usb_)) return failed->message;
            ftdi_ = static_cast<ftdi::FtdiBus*>(usb_.bus);
            probe_bases_ = usb_.probe_bases;
        }
        if (!opt_.simulate && !opt_.adapter && !ppdev_) {
            try {
                ppdev_ = std::make_unique<PpdevPorts>(
                    choose_parports(PpdevRoots::from_environment(), opt_.port, probe_bases_),
                    !opt_.port);
            } catch (const PortError& e) {
                return e.message;
            }
            for (const std::string& line : ppdev_->passed_over())
                report(line); // busy or denied: probing went on without it
            if (opt_.port) probe_bases_ = {ppdev_->bases().front()};
        }
        if (opt_.simulate && !memory_ && !opt_.no_pager) {
            if (opt_.memory_file) {
                const std::string name = index && opt_.memory_file->find('%') != std::string::npos
                                             ? file_for_pager(*opt_.memory_file, index)
                                             : *opt_.memory_file;
                if (!(memory_file_ = MemoryFile::open(name, error))) return error;
            }
            memory_ =
                std::make_unique<Eeprom93C66>(memory_file_ ? memory_file_->bytes() : nullptr,
                                              EepromFaults{opt_.never_ready, opt_.stuck_words},
                                              opt_.sim_write_cycle_ms * 1000, opt_.sim_part);
            memory_->set_sink(memory_file_.get());
        }
        if (opt_.simulate && !sim_) {
            SimAdapterOptions so;
            so.base = opt_.sim_base;
            so.no_adapter = opt_.no_adapter;
            so.unplug_after = opt_.unplug_after.value_or(0);
            so.access_ns = opt_.sim_access_ns;
            sim_ = std::make_unique<SimAdapter>(so);
        }
        if (sim_) sim_->attach(memory_.get());
        PortIO* chain = sim_    ? static_cast<PortIO*>(sim_.get())
                        : ftdi_ ? usb_.port
                                : static_cast<PortIO*>(ppdev_.get());
        if (opt_.trace && !trace_) {
            VcdTrace::FileId memory_id{};
            if (memory_file_) memory_id = {memory_file_->device(), memory_file_->inode()};
            if (!(trace_ =
                      VcdTrace::open(*opt_.trace, error, memory_file_ ? &memory_id : nullptr))) {
                if (memory_file_)
                    memory_file_->remove_if_created(); // a failed start leaves nothing
                return error;
            }
            VcdTrace::Setup ts;
            if (sim_) {
                ts.base = [b = opt_.sim_base] { return b; };
                ts.probe_do = [s = sim_.get()] { return s->line_do(); };
                ts.clock = VcdTrace::Clock::bus;
            } else {
                ts.base = [] { return lptdata; };
            }
            if (usb_.trace_itself)
                usb_.trace_itself(*trace_);
            else
                trace_->attach(*chain, std::move(ts));
        }
        set_ports(trace_ && !ftdi_ ? static_cast<PortIO*>(trace_.get()) : chain);
        set_bus(usb_.bus);
        return {};
    }

    std::string detach() override {
        set_ports(nullptr);
        // Each pager of a batch has its own memory file.
        const bool per_pager = opt_.memory_file && opt_.memory_file->find('%') != std::string::npos;
        std::string fault = memory_file_ && !fault_told_ ? memory_file_->fault() : std::string();
        if (!fault.empty()) fault_told_ = true;
        if (fault.empty() && memory_ && memory_->violations() && (per_pager || !opt_.memory_file)) {
            // The bus broke the simulated part's AC limits: on a real one of
            // its class the data moved would not be trustworthy.
            fault = "the simulated " + std::string(opt_.sim_part->name) + " part saw " +
                    std::to_string(memory_->violations()) + " AC timing violations (" +
                    memory_->violation_summary() + ")";
        }
        if (per_pager || !opt_.memory_file) {
            if (sim_) sim_->attach(nullptr);
            memory_.reset();
            memory_file_.reset();
        }
        if (!fault.empty()) return fault;
        if (ppdev_ && !ppdev_->fault().empty()) return ppdev_->fault();
        if (ftdi_ && !ftdi_->fault().empty() && !ftdi_fault_told_) {
            ftdi_fault_told_ = true;
            return ftdi_->fault();
        }
        return {};
    }

    // The end of the run: trace out and the port let go; "" or the problem.
    std::string finish() {
        std::string error;
        set_ports(nullptr);
        if (sim_) sim_->attach(nullptr);
        if (memory_file_ && !fault_told_ && !memory_file_->fault().empty())
            error = memory_file_->fault();
        if (error.empty() && memory_ && memory_->violations())
            error = "the simulated " + std::string(opt_.sim_part->name) + " part saw " +
                    std::to_string(memory_->violations()) + " AC timing violations (" +
                    memory_->violation_summary() + ")";
        memory_.reset();
        memory_file_.reset();
        set_bus(nullptr);
        if (ftdi_) {
            ftdi_->set_recorder(nullptr); // the trace closes next
            if (error.empty() && !ftdi_fault_told_) error = ftdi_->fault();
            ftdi_fault_told_ = true;
        }
        std::string trace_error;
        if (trace_ && !trace_->close(trace_error) && error.empty()) error = trace_error;
        trace_.reset();
        if (ppdev_) ppdev_->release();
        return error;
    }

    void wait_ms(unsigned ms) override {
        // In short steps, so that a signal ends the wait at once.
        const std::uint64_t end = steady_us() + std::uint64_t(ms) * 1000;
        for (;;) {
            poll_signals();
            const std::uint64_t now = steady_us();
            if (now >= end) break;
            const std::uint64_t left = std::min<std::uint64_t>(end - now, 20000);
            timespec ts{0, long(left * 1000)};
            nanosleep(&ts, nullptr);
        }
    }
    std::time_t now() override { return std::time(nullptr); }

    bool can_ask() override {
        if (tty_ < 0) tty_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        return tty_ >= 0;
    }
    std::optional<std::string> ask(const std::string& question) override {
        if (!can_ask()) return std::nullopt;
        const std::string q = question + " ";
        if (::write(tty_, q.data(), q.size()) < 0) return std::nullopt;
        std::string line;
        for (;;) {
            char c;
            ssize_t n = ::read(tty_, &c, 1);
            if (n < 0 && errno == EINTR) {
                poll_signals();
                continue;
            }
            if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
            if (c == '\n') return line;
            line += c;
        }
    }
    bool err_is_terminal() override { return isatty(STDERR_FILENO); }
    std::span<const std::uint16_t> probe_bases() override { return probe_bases_; }

  private:
    const Options& opt_;
    std::unique_ptr<PpdevPorts> ppdev_;
    std::unique_ptr<MemoryFile> memory_file_;
    std::unique_ptr<Eeprom93C66> memory_;
    std::unique_ptr<SimAdapter> sim_;
    std::unique_ptr<VcdTrace> trace_;
    Chain usb_; // the FTDI adapter's, with --adapter
    ftdi::FtdiBus* ftdi_ = nullptr;
    bool ftdi_fault_told_ = false;
    std::vector<std::uint16_t> probe_bases_{port_bases.begin(), port_bases.end()};
    int tty_ = -1;
    bool fault_told_ = false;
};

int run_commands(const Options& opt) {
    if (opt.memory_file && opt.memory_file->find('%') != std::string::npos) {
        if (!opt.count)
            return usage_error("a % in --simulate's file name numbers the pagers of a batch; "
                               "give --count=N, or a plain file name");
        std::string e = check_file_pattern(*opt.memory_file);
        if (!e.empty()) return usage_error(e);
    }
    set_bus_timing(*opt.bus);
    install_signal_handlers();
    AppWorld world(opt);
    int status = 0;
    try {
        status = run_command(opt, world, stdout, stderr);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    std::string e = world.finish();
    if (!e.empty()) {
        fail(e);
        if (status == 0) status = 1;
    }
    if (std::fflush(stdout) != 0 && status == 0) status = fail("cannot write the results");
    return status;
}
} // namespace

int main(int argc, char** argv) {
    ParseResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const Options& opt = parsed.options;
    if (opt.help || opt.version) {
        if (opt.help)
            std::printf("%s\n\n%s", usage_line, help_text);
        else
            std::printf("%s\n", version_text);
        // Into a full disk the text never arrived: that is no success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return fail(std::string("cannot write the ") + (opt.help ? "help text" : "version") +
                        ": " + std::strerror(errno));
        return 0;
    }
    // The pager's password word: checked before the screen starts, never shown.
    PasswordResult password = load_password();
    if (!password.value) {
        return fail(password.error, 2);
    }
    configured_password = PassWord = *password.value;
    if (opt.command != Command::form) return run_commands(opt);

    // Every whole-memory read of F4 is kept; a backup that cannot be written
    // is one line at the end, and the screen never shows it.
    std::string backup_error;
    after_whole_read = [&backup_error](const std::array<std::uint32_t, 256>& image) {
        Words words{};
        for (std::size_t n = 0; n < words.size(); ++n)
            words[n] = image[n] & 0xFFFF;
        std::string path;
        std::string e = save_backup(words, std::time(nullptr), path);
        if (!e.empty() && backup_error.empty()) backup_error = e;
    };

    for (auto [fd, name] : {std::pair{STDIN_FILENO, "input"}, std::pair{STDOUT_FILENO, "output"}})
        if (!isatty(fd))
            return fail(std::string("standard ") + name +
                        " is not a terminal; run pagerprog in a terminal of 80 x 25 or larger");

    // The back end, the memory file and the trace, before the screen starts:
    // a refused one ends the run with one line and leaves the file as it was.
    Chain chain;
    if (auto failed = build_chain(opt, chain)) return fail(failed->message, failed->status);
    chain.checks.push_back([&backup_error](int& status) {
        if (backup_error.empty()) return;
        report(backup_error);
        if (status == 0) status = 1;
    });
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
