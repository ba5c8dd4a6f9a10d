// The built-in simulated adapter and pager as a back end: --simulate[=FILE]
// and the --sim-* options, the memory file (one per pager of a batch with
// a %d in its name) and the AC limits checked at the end of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "hw/hardware.h"

namespace pager {

struct SimSettings final : BackEndSettings {
    bool simulate = false;
    std::optional<std::string> memory_file; // --simulate=FILE
    std::uint16_t sim_base = 0x378;
    // Faults of the simulated adapter and pager.
    bool no_adapter = false;
    bool no_pager = false;
    bool cs_unwired = false; // the memory there, its CS not wired
    bool never_ready = false;
    std::vector<unsigned> stuck_words;
    std::optional<std::uint64_t> unplug_after; // port accesses
    // The simulated part's AC class, port access time and write cycle.
    const hw::Timing* sim_part = &hw::fast;
    std::uint64_t sim_access_ns = 1000;
    std::uint64_t sim_write_cycle_ms = 3;
    // The part in the simulated pager (--sim-memory): a 93C66 in x16 unless
    // its memory was replaced.
    hw::Geometry sim_memory = hw::pager_memory;
    // The last option given that needs --simulate, or nullptr.
    const char* needs_simulate = nullptr;
};

// Limits of the timing options.
constexpr std::uint64_t min_sim_access_ns = 100, max_sim_access_ns = 1'000'000;
constexpr std::uint64_t min_sim_write_cycle_ms = 1, max_sim_write_cycle_ms = 100;

extern const BackEnd simulated_back_end;

// Checks a --simulate name for a batch: at most one conversion %d with an
// optional 0 flag and a width up to 9 (%d, %2d, %02d); no other %. "" or the
// problem.
std::string check_file_pattern(const std::string& pattern);
// The name for pager k.
std::string file_for_pager(const std::string& pattern, unsigned k);

} // namespace pager
