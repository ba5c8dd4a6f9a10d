#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

const char* const usage_line =
    "usage: pagerprog [--port=DEV|BASE] [--trace=FILE.vcd] | pagerprog --simulate[=FILE] "
    "[--sim-base=BASE] [--sim-fault=F] [--trace=FILE.vcd] | pagerprog --help | --version";

const char* const version_text = "pagerprog 1.0.0";

bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty()) return false;
    int base = 10;
    std::string digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    for (char c : digits) {
        bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                             : std::isdigit(static_cast<unsigned char>(c));
        if (!ok) return false;
    }
    if (digits.empty() || digits.size() > 16) return false;
    errno = 0;
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, base);
    if (errno || v > max) return false;
    out = v;
    return true;
}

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
                   f.substr(11) + "'";
        o.stuck_words.push_back(unsigned(n));
    } else if (f.rfind("unplug-after=", 0) == 0) {
        if (!parse_number(f.substr(13), ~0ull, n) || n == 0)
            return "--sim-fault=unplug-after needs a number of port accesses above 0, not '" +
                   f.substr(13) + "'";
        o.unplug_after = n;
    } else {
        return "unknown --sim-fault '" + f +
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
        if (name == "--help" && !has_value) {
            o.help = true;
        } else if (name == "--version" && !has_value) {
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
                r.error = "--sim-base needs a port base such as 0x378, not '" + val + "'";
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
            r.error = "unknown option '" + a + "'";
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
