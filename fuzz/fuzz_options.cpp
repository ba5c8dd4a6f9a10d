// The command line, an argument per NUL-separated piece of the input: a
// refused line is one error line, printable as it stands (each argument in
// it escaped); the same line parses the same twice; a taken line, rebuilt
// as a canonical argv (the command, then each of the program's own options
// as --name=value from the Options, the back ends' and the adapter's
// arguments as given), parses to the same Options, and its canonical argv
// is a fixed point. The usage line and --help never change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "fuzz_check.h"
#include "image/image_file.h"

using namespace pager;

namespace {
const BackEndOption* back_end_row(const std::string& name) {
    for (const BackEnd* b : back_ends)
        for (const BackEndOption& r : b->options)
            if (name == r.text.name) return &r;
    return nullptr;
}

// The arguments a back end reads, in their order, each as given.
std::vector<std::string> back_end_arguments(const std::vector<std::string>& args,
                                            const Options& o) {
    std::vector<std::string> out;
    std::size_t i = o.command == Command::form ? 0 : 1;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (o.command != Command::form && !a.empty() && a[0] != '-') continue; // a file
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const bool has_value = eq != std::string::npos;
        if (name == "--adapter" || name == "--pins") {
            out.push_back(a);
        } else if (const BackEndOption* r = back_end_row(name)) {
            out.push_back(a);
            if (r->text.value == ValueKind::separate && !has_value) out.push_back(args[++i]);
        } else if ((name == "-o" || name == "--set") && !has_value) {
            ++i; // its value, the next argument
        }
    }
    return out;
}

std::vector<std::string> canonical(const std::vector<std::string>& args, const Options& o) {
    std::vector<std::string> c;
    if (o.command != Command::form) c.emplace_back(command_name(o.command));
    if (o.help) c.emplace_back("--help");
    if (o.version) c.emplace_back("--version");
    if (o.trace) c.push_back("--trace=" + *o.trace);
    if (o.bus != &hw::slow) c.push_back(std::string("--bus=") + o.bus->name);
    if (o.file) c.push_back(*o.file);
    if (o.other) c.push_back(*o.other);
    if (o.output) c.insert(c.end(), {"-o", *o.output});
    if (o.format) c.push_back(std::string("--format=") + image_file::name_of(*o.format));
    if (o.byte_order)
        c.push_back(std::string("--byte-order=") + image_file::name_of(*o.byte_order));
    if (o.json) c.emplace_back("--json");
    if (o.quiet) c.emplace_back("--quiet");
    if (o.verbose) c.emplace_back("--verbose");
    if (o.no_backup) c.emplace_back("--no-backup");
    if (o.force) c.emplace_back("--force");
    for (const std::string& s : o.sets)
        c.insert(c.end(), {"--set", s});
    if (o.count) c.push_back("--count=" + std::to_string(*o.count));
    if (o.step) c.push_back("--step=" + std::to_string(*o.step));
    if (o.first) c.push_back("--first=" + std::to_string(*o.first));
    if (o.dry_run) c.emplace_back("--dry-run");
    if (o.log) c.push_back("--log=" + *o.log);
    if (o.stop_on_error) c.emplace_back("--stop-on-error");
    for (std::string& a : back_end_arguments(args, o))
        c.push_back(std::move(a));
    return c;
}

// What the back ends' settings say, as far as their rows show it.
void check_same_back_ends(const Options& a, const Options& b) {
    FUZZ_CHECK(a.back_end == b.back_end);
    for (std::size_t i = 0; i < back_ends.size(); ++i) {
        const BackEnd& e = *back_ends[i];
        const BackEndSettings& x = *a.back_end_settings[i];
        const BackEndSettings& y = *b.back_end_settings[i];
        FUZZ_CHECK(e.chosen(x) == e.chosen(y));
        if (e.check) FUZZ_CHECK(e.check(x) == e.check(y)); // a row may have none
        if (e.check_batch)
            for (unsigned batch : {0u, 1u, 2u, 10000u})
                FUZZ_CHECK(e.check_batch(x, batch) == e.check_batch(y, batch));
        if (e.files) {
            const auto fx = e.files(x), fy = e.files(y);
            FUZZ_CHECK(fx.size() == fy.size());
            for (std::size_t k = 0; k < fx.size(); ++k)
                FUZZ_CHECK(fx[k].path == fy[k].path);
        }
    }
}

void check_same(const Options& a, const Options& b) {
    FUZZ_CHECK(a.command == b.command && a.help == b.help && a.version == b.version);
    FUZZ_CHECK(a.trace == b.trace && a.bus == b.bus && a.file == b.file && a.other == b.other);
    FUZZ_CHECK(a.output == b.output);
    FUZZ_CHECK(a.format == b.format && a.byte_order == b.byte_order);
    FUZZ_CHECK(a.json == b.json && a.quiet == b.quiet && a.verbose == b.verbose);
    FUZZ_CHECK(a.no_backup == b.no_backup && a.force == b.force && a.sets == b.sets);
    FUZZ_CHECK(a.count == b.count && a.step == b.step && a.log == b.log);
    FUZZ_CHECK(a.first == b.first && a.dry_run == b.dry_run);
    FUZZ_CHECK(a.stop_on_error == b.stop_on_error);
    check_same_back_ends(a, b);
}

const std::string usage_at_start = std::string(usage_line);
const std::string help_at_start = std::string(help_text);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return -1;
    std::vector<std::string> args;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (!in.empty()) {
        const std::size_t nul = std::min(in.find('\0'), in.size());
        args.emplace_back(in.substr(0, nul));
        in = nul < in.size() ? in.substr(nul + 1) : std::string_view();
    }
    if (args.size() > 40) return -1;

    const ParseResult r = parse_options(args);
    const ParseResult again = parse_options(args);
    FUZZ_CHECK(r.error == again.error);
    if (!r.error.empty()) {
        FUZZ_CHECK(r.error.find('\n') == std::string::npos);
        FUZZ_CHECK(printable(r.error) == r.error);
        return 0;
    }
    check_same(r.options, again.options);

    const std::vector<std::string> c = canonical(args, r.options);
    const ParseResult from_canonical = parse_options(c);
    FUZZ_CHECK(from_canonical.error.empty());
    check_same(r.options, from_canonical.options);
    FUZZ_CHECK(canonical(c, from_canonical.options) == c);

    FUZZ_CHECK(std::string(usage_line) == usage_at_start);
    FUZZ_CHECK(std::string(help_text) == help_at_start);
    return 0;
}
