// The command line: parsed completely before the screen starts or any port
// or file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ftdi/pins.h"

#include "hw/hardware.h"
#include "platform/parse.h" // parse_number, printable

namespace pager {

// What the run does: the form, or one of the commands that need no terminal.
enum class Command { form, read, write, verify, show, program };

struct Options {
    Command command = Command::form;
    bool help = false;
    bool version = false;
    std::optional<std::string> port;  // --port=DEV or --port=BASE
    std::optional<std::string> trace; // --trace=FILE.vcd
    bool simulate = false;
    std::optional<std::string> memory_file; // --simulate=FILE
    std::uint16_t sim_base = 0x378;
    // Faults of the simulated adapter and pager.
    bool no_adapter = false;
    bool no_pager = false;
    bool never_ready = false;
    std::vector<unsigned> stuck_words;
    std::optional<std::uint64_t> unplug_after; // port accesses
    // An FTDI USB adapter instead of the parallel port, and its wiring.
    std::optional<ftdi::Selector> adapter; // --adapter=ftdi...
    std::optional<ftdi::PinMap> pins;      // --pins=...

    // The commands' own options.
    std::optional<std::string> file;   // IMAGE (write, verify, show) or PROFILE (program)
    std::optional<std::string> output; // read -o IMAGE
    bool json = false;                 // show --json
    bool quiet = false;                // no progress on stderr
    bool verbose = false;              // verify: every differing word, not the first 16
    bool no_backup = false;
    bool force = false;            // program a pager whose memory holds no settings
    std::vector<std::string> sets; // program --set KEY=VALUE, in order
    std::optional<unsigned> count; // program a batch of pagers
    std::optional<std::uint32_t> step;
    std::optional<std::string> log; // CSV, one line per pager
    bool stop_on_error = false;
    // The simulated part's AC class, port access time and write cycle.
    const hw::Timing* sim_part = &hw::fast;
    std::uint64_t sim_access_ns = 1000;
    std::uint64_t sim_write_cycle_ms = 3;
    // The class whose limits the program holds the bus phases to.
    const hw::Timing* bus = &hw::slow;
};

// The name of a command as typed.
const char* command_name(Command c);

// Limits of the timing options.
constexpr std::uint64_t min_sim_access_ns = 100, max_sim_access_ns = 1'000'000;
constexpr std::uint64_t min_sim_write_cycle_ms = 1, max_sim_write_cycle_ms = 100;

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args);

extern const char* const usage_line;
extern const char* const version_text;
extern const char* const help_text; // printed after the usage line by --help

} // namespace pager
