// The commands that need no terminal: read, write, verify, show, program
// (with its batches), diff, dump, probe, backups and restore. Each that reaches a pager claims
// the port, powers the pager through the upper lines, waits 2000 ms as the
// form does, works, and leaves the lines idle. Results go to `out`, progress and errors (one line
// each) to `err`. Exit status: an ExitStatus (ok, device, usage, mismatch).
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "app/options.h"
#include "control/control.h"
#include "platform/problem.h"

namespace pager {

// What the commands need of the world outside: the port chain, time, the
// terminal for a batch's questions.
class CommandWorld {
  public:
    virtual ~CommandWorld() = default;
    // Claims the port and builds the chain for pager `index` of a batch
    // (1-based; 0 outside a batch): "" or one line naming the problem.
    virtual std::string attach(unsigned index) = 0;
    // The exit status of the last attach that failed: device, or usage for
    // a file refused before use (as the form's start refuses it).
    virtual ExitStatus attach_status() { return ExitStatus::device; }
    // Lets the port and the pager's memory go after a pager, the lines idle;
    // false when something went wrong with a file or the port (memory file,
    // trace), already said on stderr.
    virtual bool detach() = 0;
    virtual void wait_ms(unsigned ms) = 0;
    virtual std::time_t now() = 0;
    // True when a batch can ask its questions on a terminal.
    virtual bool can_ask() = 0;
    // Asks on the terminal; the answer, or nothing at the terminal's end.
    virtual std::optional<std::string> ask(const std::string& question) = 0;
    // Progress may be drawn on `err` (it is a terminal).
    virtual bool err_is_terminal() = 0;
    // The bases detection probes: the standard three, or the port named.
    virtual std::span<const std::uint16_t> probe_bases() { return port_bases; }
    // Detection on the attached adapter: nothing, or the problem that ends
    // this pager. With no adapter named, a world may go on to search for
    // one when the ports give none.
    virtual std::optional<Problem> find() {
        if (find_adapter(probe_bases())) return std::nullopt;
        return Problem{no_adapter_line};
    }
    static constexpr const char* no_adapter_line =
        "no adapter answers on the parallel port; connect it (and the pager), or name its port "
        "with --port";
    // The adapter attached, once detection found it ("simulated at 0x378,
    // memory file m.bin"); empty when not known.
    virtual std::string adapter() { return {}; }
    // Detection found the adapter: the run names it on stderr, once, unless
    // --quiet.
    virtual void adapter_found() {}
    // The adapter attached is a USB one (its time is an exchange's).
    virtual bool adapter_is_usb() { return false; }
    // Its wiring has no loopback wire: what stood in for it; empty: the
    // loopback was checked.
    virtual std::string loopback_stand_in() { return {}; }
};

// The command `o` names, run: its exit status as an int, for main().
int run_command(const Options& o, CommandWorld& world, std::FILE* out, std::FILE* err);

} // namespace pager
