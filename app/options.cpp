#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

const char* const usage_line =
    "usage: pagerprog [--port=DEV|BASE] [--trace=FILE.vcd] | pagerprog --simulate[=FILE] "
    "[--sim-base=BASE] [--sim-fault=F] [--trace=FILE.vcd] | pagerprog --help | --version";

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
    "  --help              this text\n"
    "  --version           the program's version\n"
    "\n"
    "Password word of the pager: PAGERPROG_PASSWORD, else 'password = ...' in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/pagerprog/pagerprog.conf.\n";

namespace {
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
        const bool once =
            name == "--simulate" || name == "--port" || name == "--trace" || name == "--sim-base";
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
