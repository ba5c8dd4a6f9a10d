// The command line: parsed completely before the screen starts or any port
// or file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw/ac_timing.h"

namespace pager {

struct Options {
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
    // The simulated part's AC class, port access time and write cycle.
    const AcTiming* sim_part = &fast_part;
    std::uint64_t sim_access_ns = 1000;
    std::uint64_t sim_write_cycle_ms = 3;
    // The class whose limits the program holds the bus phases to.
    const AcTiming* bus = &slow_part;
};

// Limits of the timing options.
constexpr std::uint64_t min_sim_access_ns = 100, max_sim_access_ns = 1'000'000;
constexpr std::uint64_t min_sim_write_cycle_ms = 1, max_sim_write_cycle_ms = 100;

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args);

// Hexadecimal (0x...) or decimal; false when the text is not a number or
// greater than max.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& out);

extern const char* const usage_line;
extern const char* const version_text;
extern const char* const help_text; // printed after the usage line by --help

// The text with control characters shown as \xNN, so that an argument can
// neither break an error message's line nor reach the terminal raw.
std::string printable(const std::string& text);

} // namespace pager
