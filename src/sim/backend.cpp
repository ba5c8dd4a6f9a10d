/*
 * Turns the --simulate and --sim-* options into a SimSettings and builds from it a simulated
 * adapter with a memory part behind it, joined to a Chain. A setter parses one value and returns
 * an empty string or the message that refuses it; those other than set_simulate() also note their
 * option for check(). open() then makes the optional memory file, the adapter and the memory, in
 * that order, and hands them to the chain. A % in the file name makes it a pattern, which
 * check_batch() vets and file_for_pager() fills in.
 */
#include "sim/backend.h"

#include <array>
#include <memory>

#include "platform/hex.h"
#include "platform/parse.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "sim/sim_adapter.h"

namespace pager {

namespace {

// The cast is unchecked: the settings must be the SimSettings that this back end's .defaults made,
// and those of another back end would be undefined behaviour here.
SimSettings& own(BackEndSettings& s) {
    return static_cast<SimSettings&>(s);
}
const SimSettings& own(const BackEndSettings& s) {
    return static_cast<const SimSettings&>(s);
}

// Adds one fault to those already set, so repeated options build up. The rfind(..., 0) == 0 tests
// look for a prefix, and the 11 and 13 given to substr are the lengths of "stuck-word=" and
// "unplug-after=", to be changed along with the names.
std::string fault(SimSettings& s, const std::string& f) {
    std::uint64_t n = 0;
    if (f == "no-adapter") {
        s.no_adapter = true;
    } else if (f == "no-pager") {
        s.no_pager = true;
    } else if (f == "cs-unwired") {
        s.cs_unwired = true;
    } else if (f == "never-ready") {
        s.never_ready = true;
    } else if (f.rfind("stuck-word=", 0) == 0) {
        // The limit is hw::words whatever --sim-memory chose, as that option may come later; the
        // Eeprom93C66 constructor drops a number beyond the cells of a smaller part.
        std::string e = parse_in_range("--sim-fault=stuck-word", f.substr(11),
                                       {"a word address", 0, hw::words - 1}, n);
        if (!e.empty()) return e;
        s.stuck_words.push_back(unsigned(n));
    } else if (f.rfind("unplug-after=", 0) == 0) {
        // Starts at 1 because open() passes 0 to the adapter when the option was not given.
        std::string e = parse_in_range("--sim-fault=unplug-after", f.substr(13),
                                       {"a number of port accesses", 1, ~0ull, "above 0"}, n);
        if (!e.empty()) return e;
        // --sim-fault is the one option here without .once, so a second count has to be caught by
        // hand.
        if (s.unplug_after)
            return "--sim-fault=unplug-after is given twice; the adapter can be pulled once";
        s.unplug_after = n;
    } else {
        return "unknown --sim-fault '" + printable(f) +
               "' (known: no-adapter, no-pager, cs-unwired, never-ready, stuck-word=N, "
               "unplug-after=N)";
    }
    return {};
}

std::string set_simulate(BackEndSettings& b, const OptionValue& v) {
    SimSettings& s = own(b);
    s.simulate = true;
    // A bare --simulate leaves memory_file unset and the memory lives only for the run;
    // --simulate= with nothing after it is an error instead of being taken for the bare form.
    if (v.given) {
        if (v.text.empty()) return "option --simulate= needs a file name";
        s.memory_file = v.text;
    }
    return {};
}

std::string set_base(BackEndSettings& b, const OptionValue& v) {
    // The upper limit leaves room for the three registers of a parallel port: 0xFFFD + 2 is
    // 0xFFFF, the last 16-bit address. The value is stored before the result is known, so it
    // counts only when the returned string is empty.
    std::uint64_t n = 0;
    std::string e = parse_in_range(
        "--sim-base", v.text, {"a port base", 1, 0xFFFD, "from 0x1 to 0xFFFD such as 0x378"}, n);
    own(b).sim_base = std::uint16_t(n);
    // needs_simulate holds a bare pointer, so it is given string literals, which last as long as
    // the program.
    own(b).needs_simulate = "--sim-base";
    return e;
}

std::string set_fault(BackEndSettings& b, const OptionValue& v) {
    own(b).needs_simulate = "--sim-fault";
    return fault(own(b), v.text);
}

std::string set_part(BackEndSettings& b, const OptionValue& v) {
    const hw::Timing* c = timing_class(v.text);
    if (!c) return "--sim-part needs fast or slow, not '" + printable(v.text) + "'";
    own(b).sim_part = c;
    own(b).needs_simulate = "--sim-part";
    return {};
}

// The limits are constants in the header, but the help text in the options table repeats them as
// plain numbers; change both together. The same goes for the write cycle.
std::string set_access(BackEndSettings& b, const OptionValue& v) {
    own(b).needs_simulate = "--sim-access-ns";
    return parse_in_range("--sim-access-ns", v.text,
                          {"a time in nanoseconds", min_sim_access_ns, max_sim_access_ns},
                          own(b).sim_access_ns);
}

std::string set_write_cycle(BackEndSettings& b, const OptionValue& v) {
    own(b).needs_simulate = "--sim-write-cycle-ms";
    return parse_in_range(
        "--sim-write-cycle-ms", v.text,
        {"a time in milliseconds", min_sim_write_cycle_ms, max_sim_write_cycle_ms},
        own(b).sim_write_cycle_ms);
}

std::string set_memory(BackEndSettings& b, const OptionValue& v) {
    own(b).needs_simulate = "--sim-memory";
    // The match is exact and in lower case: 93c66-x8 is found, 93C66 is not, since geometry_name()
    // turns each C of the part's name into c before the comparison.
    const auto g = geometry_named(v.text);
    if (!g)
        return "--sim-memory needs 93c46, 93c56, 93c66, 93c76 or 93c86, with -x8 after it for "
               "the x8 organisation, not '" +
               printable(v.text) + "'";
    own(b).sim_memory = *g;
    return {};
}

// The array size is written out: an eighth entry needs it raised, while a number too large would
// leave an empty entry with no apply function.
constexpr std::array<BackEndOption, 7> options{{
    {.text = {.name = "--simulate",
              .value = ValueKind::optional,
              .once = true,
              .usage = "--simulate[=FILE]",
              .shown = "--simulate[=FILE]",
              .help = "use the built-in simulated adapter and pager; FILE keeps\n"
                      "the pager's 512-byte memory between runs"},
     .apply = set_simulate},
    {.text = {.name = "--sim-base",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--sim-base=BASE]",
              .shown = "--sim-base=BASE",
              .help = "port base of the simulated adapter (default 0x378)"},
     .apply = set_base},
    {.text = {.name = "--sim-fault",
              .value = ValueKind::required,
              .usage = "[--sim-fault=F]",
              .shown = "--sim-fault=F",
              .help = "no-adapter, no-pager, cs-unwired (the memory's CS not\n"
                      "wired), never-ready, stuck-word=N or unplug-after=N\n"
                      "(after N port accesses); may be repeated"},
     .apply = set_fault},
    {.text = {.name = "--sim-part",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--sim-part=fast|slow]",
              .shown = "--sim-part=CLASS",
              .help = "AC timing of the simulated memory: fast (5 V parts, the\n"
                      "default) or slow (low-voltage parts: 250 kHz, tPD 2 us)"},
     .apply = set_part},
    {.text = {.name = "--sim-access-ns",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--sim-access-ns=N]",
              .shown = "--sim-access-ns=N",
              .help = "simulated time of one port access, 100 to 1000000 ns\n"
                      "(default 1000)"},
     .apply = set_access},
    {.text = {.name = "--sim-write-cycle-ms",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--sim-write-cycle-ms=N]",
              .shown = "--sim-write-cycle-ms=N",
              .help = "simulated write cycle, 1 to 100 ms (default 3)"},
     .apply = set_write_cycle},
    {.text = {.name = "--sim-memory",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--sim-memory=PART]",
              .shown = "--sim-memory=PART",
              .help = "the part in the simulated pager: 93c66 (the default),\n"
                      "93c46, 93c56, 93c76 or 93c86; -x8 after it for the x8\n"
                      "organisation (93c66-x8)"},
     .apply = set_memory},
}};

// Looks at the collected settings, not at one option as it is parsed, so that --sim-base may stand
// before --simulate on the command line.
std::string check(const BackEndSettings& b) {
    const SimSettings& s = own(b);
    if (s.needs_simulate && !s.simulate)
        return std::string("option ") + s.needs_simulate + " needs --simulate";
    return {};
}

// True for a malformed % as well, so that check_batch() gets to see such a name and refuse it.
bool has_pattern(const SimSettings& s) {
    return s.memory_file && s.memory_file->find('%') != std::string::npos;
}

// A batch of 0 means no batch, and then a pattern has no number to take. A plain name passes with
// a batch too: open() uses that one file for each pager.
std::string check_batch(const BackEndSettings& b, unsigned batch) {
    const SimSettings& s = own(b);
    if (!has_pattern(s)) return {};
    if (!batch)
        return "a % in --simulate's file name numbers the pagers of a batch; "
               "give --count=N, or a plain file name";
    return check_file_pattern(*s.memory_file);
}

// A pattern is not itself the name of a file, so it is left out here and pager_files() lists the
// names made from it; for given settings at most one of the two returns anything.
std::vector<BackEndFile> files(const BackEndSettings& b) {
    const SimSettings& s = own(b);
    if (!s.memory_file || has_pattern(s)) return {};
    return {{"--simulate", *s.memory_file}};
}

// With a % in its name, each pager of the batch has a memory file of its own.
std::vector<BackEndFile> pager_files(const BackEndSettings& b, unsigned first, unsigned count) {
    const SimSettings& s = own(b);
    if (!has_pattern(s)) return {};
    // With first = 3, count = 2 and the name p%02d.bin, the list holds p03.bin and p04.bin.
    std::vector<BackEndFile> out;
    for (unsigned k = first; k < first + count; ++k)
        out.push_back(
            {"--simulate (pager " + std::to_string(k) + ")", file_for_pager(*s.memory_file, k)});
    return out;
}

// The built-in simulated adapter, with the pager's memory behind it unless
// --sim-fault=no-pager, kept in a file with --simulate=FILE.
std::optional<Problem> open(const BackEndSettings& b, const OpenFor& what, Chain& chain) {
    const SimSettings& s = own(b);
    // Stays null without --simulate=FILE; the memory then uses a buffer of its own, blank at 0xFF,
    // and reports its stores to no one.
    MemoryFile* file = nullptr;
    if (s.memory_file) {
        const std::string path = what.pager && has_pattern(s)
                                     ? file_for_pager(*s.memory_file, what.pager)
                                     : *s.memory_file;
        // Checked before the screen starts; a refused one is left as it was.
        std::string error;
        // The size follows the part chosen with --sim-memory, because the memory below works
        // directly in the file's buffer and indexes it up to that part's last cell.
        file = chain.keep(MemoryFile::open(path, error, s.sim_memory.bytes()));
        if (!file) return Problem{error, ExitStatus::usage};
        chain.undo_unstarted.push_back([file] { file->remove_if_created(); });
        chain.trace_avoids = file->id();
        // Once more at the end: a file cut, removed or replaced after the
        // last word no longer holds the pager, and the run must not end as
        // if it did.
        chain.checks.push_back([file](int& status) {
            // Must come before fault() is read, or a change to the file since the last store would
            // go unnoticed.
            file->check();
            if (file->fault().empty()) return;
            report(file->fault()); // the operation showed its error; this says why
            // An exit status already set by an earlier failure is kept; only a success becomes 1.
            if (status == 0) status = 1;
        });
    }
    SimAdapterOptions so;
    so.base = s.sim_base;
    so.no_adapter = s.no_adapter;
    so.unplug_after = s.unplug_after.value_or(0);
    so.access_ns = s.sim_access_ns;
    so.cs_unwired = s.cs_unwired;
    SimAdapter* sim = chain.keep(std::make_unique<SimAdapter>(so));
    if (!s.no_pager) { // without the pager DO floats high
        // The memory writes into the file's buffer and then tells the file through the sink. Its
        // destructor may still finish a write cycle and store a word, so the file has to outlive
        // it. The cycle goes in as microseconds: the default 3 ms becomes 3000.
        Eeprom93C66* memory = chain.keep(std::make_unique<Eeprom93C66>(
            file ? file->bytes() : nullptr, EepromFaults{s.never_ready, s.stuck_words},
            s.sim_write_cycle_ms * 1000, s.sim_part, s.sim_memory));
        memory->set_sink(file);
        sim->attach(memory);
        // The part pointer is not null here: it starts as hw::fast, and set_part() stores only a
        // class it found. With two tSKH breaches and one tCS, the line reports 3 violations and
        // "tSKH 2, tCS 1".
        chain.checks.push_back([memory, part = s.sim_part](int& status) {
            if (!memory->violations()) return;
            // The bus broke the simulated part's AC limits: on a real one of
            // its class the data moved would not be trustworthy.
            report("the simulated " + std::string(part->name) + " part saw " +
                   std::to_string(memory->violations()) + " AC timing violations (" +
                   memory->violation_summary() + ")");
            if (status == 0) status = 1;
        });
    }
    chain.port = sim;
    // Base and path are copied into the closure, so it does not depend on the settings or the file
    // living on. An empty path stands for a run without a file.
    chain.describe = [base = s.sim_base, path = file ? file->path() : std::string()] {
        return "simulated at " + hex4(base, Hex::base) +
               (path.empty() ? std::string(", memory not kept") : ", memory file " + path);
    };
    chain.trace_base = [base = s.sim_base] { return base; };
    chain.probe_do = [sim] { return sim->line_do(); };
    chain.trace_clock = VcdTrace::Clock::bus;
    return std::nullopt;
}

} // namespace

// .defaults makes the SimSettings that own() relies on in the other functions. Only --simulate
// chooses this back end; a --sim-* option alone does not, and check() turns it down.
const BackEnd simulated_back_end{
    .name = "simulate",
    .chosen_by = "--simulate",
    .options = options,
    .defaults = [] { return std::unique_ptr<BackEndSettings>(std::make_unique<SimSettings>()); },
    .chosen = [](const BackEndSettings& b) { return own(b).simulate; },
    .check = check,
    .check_batch = check_batch,
    .files = files,
    .pager_files = pager_files,
    .open = open,
};

// Reads each % as an optional 0, at most one digit from 1 to 9, then a required d. So %d, %3d and
// %03d pass, while %10d, %% and a % at the end are refused. A name without any % passes too.
std::string check_file_pattern(const std::string& pattern) {
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0') ++j;
        if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') ++j;
        if (j >= pattern.size() || pattern[j] != 'd')
            return "--simulate's file name may hold only %d, %Nd or %0Nd (N from 1 to 9) as the "
                   "pager's number, and no other %";
        ++conversions;
        // Goes on from the d, so the characters of the conversion are not looked at again.
        i = j;
    }
    if (conversions > 1) return "--simulate's file name holds the pager's number more than once";
    return {};
}

// Expects a pattern that check_file_pattern() accepted: it steps over the character after the
// width without looking at it. The parsing here must stay in step with that function.
std::string file_for_pager(const std::string& pattern, unsigned k) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        const bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) ++j;
        unsigned width = 0;
        if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
            width = unsigned(pattern[j++] - '0');
        std::string digits = std::to_string(k);
        // The width is a minimum and never cuts: pager 7 gives "007" with %03d and two spaces
        // before the 7 with %3d, while pager 123 with %02d stays "123". Without a width, 0 adds
        // nothing.
        if (digits.size() < width) digits.insert(0, width - digits.size(), zero ? '0' : ' ');
        out += digits;
        i = j; // the 'd'
    }
    return out;
}

} // namespace pager
