#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "hw/hardware.h"
#include "image/layout.h"

namespace pager {

const char* const usage_line =
    "usage: pagerprog [COMMAND] [--port=DEV|BASE] [--bus=fast|slow] [--trace=FILE.vcd] | "
    "pagerprog [COMMAND] --simulate[=FILE] [--sim-base=BASE] [--sim-fault=F] "
    "[--sim-part=fast|slow] [--sim-access-ns=N] [--sim-write-cycle-ms=N] [--bus=fast|slow] "
    "[--trace=FILE.vcd] | pagerprog [COMMAND] --adapter=ftdi[...] [--pins=...] [--bus=fast|slow] "
    "[--trace=FILE.vcd] | pagerprog --help | --version; COMMAND: read [-o IMAGE], write IMAGE, "
    "verify IMAGE, show [IMAGE] [--json], program PROFILE [--set KEY=VALUE]... "
    "[--count=N --step=S] [--log=FILE.csv]";

const char* command_name(Command c) {
    switch (c) {
    case Command::read:
        return "read";
    case Command::write:
        return "write";
    case Command::verify:
        return "verify";
    case Command::show:
        return "show";
    case Command::program:
        return "program";
    default:
        return "form";
    }
}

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
    "  --sim-fault=F       no-adapter, no-pager, never-ready, stuck-word=N or\n"
    "                      unplug-after=N (after N port accesses); may be repeated\n"
    "  --sim-part=CLASS    AC timing of the simulated memory: fast (5 V parts, the\n"
    "                      default) or slow (low-voltage parts: 250 kHz, tPD 2 us)\n"
    "  --sim-access-ns=N   simulated time of one port access, 100 to 1000000 ns\n"
    "                      (default 1000)\n"
    "  --sim-write-cycle-ms=N  simulated write cycle, 1 to 100 ms (default 3)\n"
    "  --bus=CLASS         hold each bus phase for a slow part (the default) or, when\n"
    "                      the pager's memory is known to be a 5 V part, a fast one\n"
    "  --adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]\n"
    "                      an FTDI USB adapter (FT232R, FT232H, FT2232H, FT4232H) in\n"
    "                      bit-bang mode; without ids the first FT232R/FT232H/FT2232H\n"
    "  --pins=LINE=PIN,... its wiring, lines cs sk di do power loop_out loop_in on pins\n"
    "                      D0-D7 (default cs=D3,sk=D0,di=D1,do=D2,power=D4,\n"
    "                      loop_out=D5,loop_in=D6)\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "\n"
    "Commands:\n"
    "  read [-o IMAGE]     the pager's whole memory, printed as a profile and with -o\n"
    "                      saved as a 512-byte image file\n"
    "  write IMAGE         a whole image to the pager, verified over all 256 words\n"
    "  verify IMAGE        compares the pager with an image\n"
    "  show [IMAGE]        the settings of an image (without IMAGE: of the pager)\n"
    "  program PROFILE     a profile's settings onto the pager: reads it first, keeps\n"
    "                      every word the form does not own, writes only the words\n"
    "                      that differ and verifies all 256\n"
    "\n"
    "The commands need no terminal and take every option above, and:\n"
    "  -o IMAGE            read: the image file to write\n"
    "  --json              show, read: the settings as JSON\n"
    "  --set KEY=VALUE     program: one key over the profile's (may be repeated)\n"
    "  --force             program: also a pager whose memory holds no settings\n"
    "  --count=N           program: a batch of N pagers, one after the other\n"
    "  --step=S            program: address A rises by S from pager to pager\n"
    "  --log=FILE.csv      program: one line per pager (time, index, address A,\n"
    "                      result, backup file)\n"
    "  --stop-on-error     program: end a batch at its first failed pager\n"
    "  --quiet             no progress on stderr\n"
    "  --no-backup         no copy of the memory read in\n"
    "                      ${XDG_STATE_HOME:-$HOME/.local/state}/pagerprog/backups/\n"
    "\n"
    "Exit status: 0 done, 1 device or file error, 2 usage or bad input, 3 the pager's\n"
    "memory does not hold what was written or expected.\n"
    "\n"
    "Password word of the pager: PAGERPROG_PASSWORD, else 'password = ...' in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/pagerprog/pagerprog.conf.\n";

namespace {
const hw::Timing* part_class(const std::string& name) {
    if (name == "fast") return &hw::fast;
    if (name == "slow") return &hw::slow;
    return nullptr;
}

// --port names a device (a path, or a name such as parport1 under /dev) or
// an I/O base; anything else is a mistake of the command line.
std::string check_port_value(const std::string& v) {
    std::uint64_t base = 0;
    const bool numeric = std::isdigit(static_cast<unsigned char>(v[0])) != 0;
    if (numeric ? parse_number(v, 0xFFFD, base) && base != 0
                : v.find('/') != std::string::npos ||
                      (v.rfind("parport", 0) == 0 && v.size() > 7 &&
                       v.find_first_not_of("0123456789", 7) == std::string::npos))
        return {};
    return "--port needs a device such as /dev/parport0 or parport1, or a port base from 0x1 "
           "to 0xFFFD such as 0x378, not '" +
           printable(v) + "'";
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
        if (!parse_number(f.substr(11), hw::words - 1, n))
            return "--sim-fault=stuck-word needs a word address from 0 to 255, not '" +
                   printable(f.substr(11)) + "'";
        o.stuck_words.push_back(unsigned(n));
    } else if (f.rfind("unplug-after=", 0) == 0) {
        if (!parse_number(f.substr(13), ~0ull, n) || n == 0)
            return "--sim-fault=unplug-after needs a number of port accesses above 0, not '" +
                   printable(f.substr(13)) + "'";
        if (o.unplug_after)
            return "--sim-fault=unplug-after is given twice; the adapter can be pulled once";
        o.unplug_after = n;
    } else {
        return "unknown --sim-fault '" + printable(f) +
               "' (known: no-adapter, no-pager, never-ready, stuck-word=N, unplug-after=N)";
    }
    return {};
}
} // namespace

namespace {
struct CommandWord {
    const char* word;
    Command command;
};
constexpr CommandWord command_words[] = {
    {"read", Command::read}, {"write", Command::write},     {"verify", Command::verify},
    {"show", Command::show}, {"program", Command::program},
};

// Which commands an option of the commands belongs to.
bool belongs(const std::string& name, Command c) {
    if (name == "--quiet" || name == "--no-backup") return c != Command::form;
    if (name == "-o") return c == Command::read;
    if (name == "--json") return c == Command::show || c == Command::read;
    if (name == "--force") return c == Command::program || c == Command::write;
    return c == Command::program; // --set, --force, --count, --step, --log, --stop-on-error
}

bool is_command_option(const std::string& name) {
    for (const char* n : {"--quiet", "--no-backup", "-o", "--json", "--set", "--force", "--count",
                          "--step", "--log", "--stop-on-error"})
        if (name == n) return true;
    return false;
}

std::string owners(const std::string& name) {
    if (name == "--quiet" || name == "--no-backup") return "the commands";
    if (name == "-o") return "read";
    if (name == "--json") return "show and read";
    return "program";
}
} // namespace

namespace {
// What each command needs besides its options.
std::string check_command(const Options& o) {
    const std::string cmd = command_name(o.command);
    switch (o.command) {
    case Command::write:
    case Command::verify:
        if (!o.file) return cmd + " needs an image file: pagerprog " + cmd + " IMAGE";
        break;
    case Command::program:
        if (!o.file) return "program needs a profile: pagerprog program PROFILE";
        if (o.count.has_value() != o.step.has_value())
            return "a batch needs both --count=N and --step=S";
        if (o.stop_on_error && !o.count) return "--stop-on-error is for a batch (--count=N)";
        if (o.trace && o.count && *o.count > 1)
            return "--trace records one pager; leave it out of a batch of more than one";
        break;
    case Command::read:
        if (o.file) return "read takes no file but -o IMAGE, not '" + printable(*o.file) + "'";
        break;
    default:
        break;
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
    std::size_t first = 0;
    if (!args.empty())
        for (const CommandWord& w : command_words)
            if (args[0] == w.word) {
                o.command = w.command;
                first = 1;
            }
    for (std::size_t i = first; i < args.size(); ++i) {
        // -h is --help.
        const std::string a = args[i] == "-h" ? std::string("--help") : args[i];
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
        // The commands' IMAGE or PROFILE.
        if (o.command != Command::form && !a.empty() && a[0] != '-') {
            if (o.file) {
                r.error = std::string(command_name(o.command)) + " takes one file, not also '" +
                          printable(a) + "'";
                return r;
            }
            o.file = a;
            continue;
        }
        const bool once =
            name == "--simulate" || name == "--port" || name == "--trace" || name == "--sim-base" ||
            name == "--sim-part" || name == "--sim-access-ns" || name == "--sim-write-cycle-ms" ||
            name == "--bus" || name == "-o" || name == "--count" || name == "--step" ||
            name == "--log" || name == "--adapter" || name == "--pins";
        if (once) {
            for (const std::string& n : seen)
                if (n == name) {
                    r.error = "option " + name + " is given more than once";
                    return r;
                }
            seen.push_back(name);
        }
        if (is_command_option(name)) {
            if (!belongs(name, o.command)) {
                r.error = "option " + name + " belongs to " + owners(name) +
                          (o.command == Command::form
                               ? std::string(", not to the form")
                               : std::string(", not to ") + command_name(o.command));
                return r;
            }
            // -o IMAGE and --set KEY=VALUE also take their value as the next argument.
            if ((name == "-o" || name == "--set") && !has_value && i + 1 < args.size()) {
                has_value = true;
                val = args[++i];
            }
            const bool flag = name == "--quiet" || name == "--no-backup" || name == "--json" ||
                              name == "--force" || name == "--stop-on-error";
            if (flag && has_value) {
                r.error = "option " + name + " takes no value";
                return r;
            }
            std::uint64_t n = 0;
            if (name == "--quiet") {
                o.quiet = true;
            } else if (name == "--no-backup") {
                o.no_backup = true;
            } else if (name == "--json") {
                o.json = true;
            } else if (name == "--force") {
                o.force = true;
            } else if (name == "--stop-on-error") {
                o.stop_on_error = true;
            } else if (name == "-o") {
                if (!need_value()) return r;
                o.output = val;
            } else if (name == "--set") {
                if (!need_value()) return r;
                o.sets.push_back(val);
            } else if (name == "--log") {
                if (!need_value()) return r;
                o.log = val;
            } else if (name == "--count") {
                if (!need_value()) return r;
                if (!parse_number(val, 10000, n) || n == 0) {
                    r.error = "--count needs a number of pagers from 1 to 10000, not '" +
                              printable(val) + "'";
                    return r;
                }
                o.count = unsigned(n);
            } else { // --step
                if (!need_value()) return r;
                if (!parse_number(val, highest_address, n) || n == 0) {
                    r.error = "--step needs an address step from 1 to " +
                              std::to_string(highest_address) + ", not '" + printable(val) + "'";
                    return r;
                }
                o.step = std::uint32_t(n);
            }
            continue;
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
            r.error = check_port_value(val);
            if (!r.error.empty()) return r;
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
        } else if (name == "--adapter") {
            if (!need_value()) return r;
            o.adapter = ftdi::parse_selector(printable(val), r.error);
            if (!o.adapter) return r;
        } else if (name == "--pins") {
            if (!need_value()) return r;
            o.pins = ftdi::parse_pins(printable(val), r.error);
            if (!o.pins) return r;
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
            r.error = (o.command == Command::form && i == 0 && !a.empty() && a[0] != '-'
                           ? "unknown command '"
                           : "unknown option '") +
                      printable(a) + "'";
            if (o.command == Command::form && i == 0 && !a.empty() && a[0] != '-')
                r.error += " (commands: read, write, verify, show, program)";
            for (const CommandWord& w : command_words)
                if (o.command == Command::form && i > 0 && a == w.word)
                    r.error =
                        "the command '" + a + "' must come first: pagerprog " + a + " [OPTIONS]";
            return r;
        }
    }
    if (sim_only && !o.simulate) {
        r.error = "option " + sim_only_name + " needs --simulate";
    } else if (o.port && o.simulate) {
        r.error = "options --port and --simulate exclude each other";
    } else if (o.adapter && (o.port || o.simulate)) {
        r.error = std::string("options --adapter and ") + (o.port ? "--port" : "--simulate") +
                  " exclude each other";
    } else if (o.pins && !o.adapter) {
        r.error = "option --pins needs --adapter=ftdi";
    } else if (!o.help && !o.version) {
        r.error = check_command(o);
    }
    return r;
}

} // namespace pager
