#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

const char* const usage_line =
    "usage: pagerprog [--port=DEV|BASE] [--bus=fast|slow] [--trace=FILE.vcd] | pagerprog "
    "--simulate[=FILE] [--sim-base=BASE] [--sim-fault=F] [--sim-part=fast|slow] "
    "[--sim-access-ns=N] [--sim-write-cycle-ms=N] [--bus=fast|slow] [--trace=FILE.vcd] | "
    "pagerprog --help | --version";

const char* const version_text = "pagerprog 1.0.0";

const char* const help_text =
    "Programs the configuration EEPROM of a TK3390 radio pager through the passive\n"
    "adapter on the parallel printer port, in an 80 x 25 terminal form.\n"
    "\n"
    "  --port=DEV|BASE     use this port alone (/dev/parport1, or a base such as 0xD010);\n"
    "                      without it 0x378, 0x278 and 0x3BC are probed\n"
    "  --trace=FILE.vcd    record the adapter's lines as a Value Change Dump\n"
    "  --simulate[=FILE]   use the built-in simulated adapter and pager; FILE keeps\n"
    "                      the pager's 512-byte memory between runs\n"
    "  --sim-base=BASE     port base of the simulated adapter (default 0x378)\n"
    "  --sim-fault=F       no-adapter, no-pager, never-ready or stuck-word=N\n"
    "  --sim-part=CLASS    AC timing of the simulated memory: fast (5 V parts, the\n"
    "                      default) or slow (low-voltage parts: 250 kHz, tPD 2 us)\n"
    "  --sim-access-ns=N   simulated time of one port access, 100 to 1000000 ns\n"
    "                      (default 1000)\n"
    "  --sim-write-cycle-ms=N  simulated write cycle, 1 to 100 ms (default 3)\n"
    "  --bus=CLASS         hold each bus phase for a slow part (the default) or, when\n"
    "                      the pager's memory is known to be a 5 V part, a fast one\n"
    "  --help              this text\n"
    "  --version           the program's version\n"
    "\n"
    "Password word of the pager: PAGERPROG_PASSWORD, else 'password = ...' in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/pagerprog/pagerprog.conf.\n";

namespace {
const hw::Timing* part_class(const std::string& name) {
    if (name == "fast") return &hw::fast;
    if (name == "slow") return &hw::slow;
    return nullptr;
}

std::string parse_fault(const std::string& f, Options& o) {
    std::uint64_t n = 0;
    if (f == "no-adapter")
        o.no_adapter = true;
    else if (f == "no-pager")
        o.no_pager = true;
    else if (f == "never-ready")
        o.never_ready = true;
    else if (f.rfind("stuck-word=", 0) == 0) {
        if (!parse_number(f.substr(11), 255, n))
            return "--sim-fault=stuck-word needs a word address from 0 to 255, not '" +
                   printable(f.substr(11)) + "'";
        o.stuck_words.push_back(unsigned(n));
    } else if (f.rfind("unplug-after=", 0) == 0) {
        if (!parse_number(f.substr(13), ~0ull, n) || n == 0)
            return "--sim-fault=unplug-after needs a number of port accesses above 0, not '" +
                   printable(f.substr(13)) + "'";
        o.unplug_after = n;
    } else {
        return "unknown --sim-fault '" + printable(f) +
               "' (known: no-adapter, no-pager, never-ready, stuck-word=N, unplug-after=N)";
    }
    return {};
}
} // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    bool sim_only = false; // an option that needs --simulate
    std::string sim_only_name;
    std::vector<std::string> seen; // options that may be given once
    for (const std::string& a : args) {
        auto eq = a.find('=');
        std::string name = a.substr(0, eq);
        bool has_value = eq != std::string::npos;
        std::string val = has_value ? a.substr(eq + 1) : std::string();
        auto need_value = [&]() -> bool {
            if (!has_value || val.empty()) {
                r.error = "option " + name + " needs a value (" + name + "=...)";
                return false;
            }
            return true;
        };
        const bool once = name == "--simulate" || name == "--port" || name == "--trace" ||
                          name == "--sim-base" || name == "--sim-part" ||
                          name == "--sim-access-ns" || name == "--sim-write-cycle-ms" ||
                          name == "--bus";
        if (once) {
            for (const std::string& n : seen)
                if (n == name) {
                    r.error = "option " + name + " is given more than once";
                    return r;
                }
            seen.push_back(name);
        }
        if ((name == "--help" || name == "--version") && has_value) {
            r.error = "option " + name + " takes no value";
            return r;
        } else if (name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--simulate") {
            o.simulate = true;
            if (has_value) {
                if (val.empty()) {
                    r.error = "option --simulate= needs a file name";
                    return r;
                }
                o.memory_file = val;
            }
        } else if (name == "--port") {
            if (!need_value()) return r;
            o.port = val;
        } else if (name == "--trace") {
            if (!need_value()) return r;
            o.trace = val;
        } else if (name == "--sim-base") {
            if (!need_value()) return r;
            std::uint64_t n = 0;
            if (!parse_number(val, 0xFFFD, n) || n == 0) {
                r.error = "--sim-base needs a port base from 0x1 to 0xFFFD such as 0x378, not '" +
                          printable(val) + "'";
                return r;
            }
            o.sim_base = std::uint16_t(n);
            sim_only = true;
            sim_only_name = name;
        } else if (name == "--sim-fault") {
            if (!need_value()) return r;
            r.error = parse_fault(val, o);
            if (!r.error.empty()) return r;
            sim_only = true;
            sim_only_name = name;
        } else if (name == "--sim-part" || name == "--bus") {
            if (!need_value()) return r;
            const hw::Timing* c = part_class(val);
            if (!c) {
                r.error = name + " needs fast or slow, not '" + printable(val) + "'";
                return r;
            }
            if (name == "--bus") {
                o.bus = c;
            } else {
                o.sim_part = c;
                sim_only = true;
                sim_only_name = name;
            }
        } else if (name == "--sim-access-ns") {
            if (!need_value()) return r;
            if (!parse_number(val, max_sim_access_ns, o.sim_access_ns) ||
                o.sim_access_ns < min_sim_access_ns) {
                r.error = "--sim-access-ns needs a time in nanoseconds from " +
                          std::to_string(min_sim_access_ns) + " to " +
                          std::to_string(max_sim_access_ns) + ", not '" + printable(val) + "'";
                return r;
            }
            sim_only = true;
            sim_only_name = name;
        } else if (name == "--sim-write-cycle-ms") {
            if (!need_value()) return r;
            if (!parse_number(val, max_sim_write_cycle_ms, o.sim_write_cycle_ms) ||
                o.sim_write_cycle_ms < min_sim_write_cycle_ms) {
                r.error = "--sim-write-cycle-ms needs a time in milliseconds from " +
                          std::to_string(min_sim_write_cycle_ms) + " to " +
                          std::to_string(max_sim_write_cycle_ms) + ", not '" + printable(val) + "'";
                return r;
            }
            sim_only = true;
            sim_only_name = name;
        } else {
            r.error = "unknown option '" + printable(a) + "'";
            return r;
        }
    }
    if (sim_only && !o.simulate) {
        r.error = "option " + sim_only_name + " needs --simulate";
    } else if (o.port && o.simulate) {
        r.error = "options --port and --simulate exclude each other";
    }
    return r;
}

} // namespace pager
