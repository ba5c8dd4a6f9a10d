// The command line: parsed completely before the screen starts or any port
// or file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/parse.h" // parse_number, printable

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
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args);

extern const char* const usage_line;
extern const char* const version_text;
extern const char* const help_text; // printed after the usage line by --help

} // namespace pager
