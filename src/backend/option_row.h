// One option of the command line as a row: its name, how it takes a value,
// whether it may be given more than once, and its lines in the usage and in
// --help. The program's own rows and each back end's rows share this shape,
// so the parser, the usage line and the help text are made from the rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pager {

// How an option takes its value.
enum class ValueKind {
    none,     // --quiet; "--quiet=x" is refused
    optional, // --simulate or --simulate=FILE
    required, // --port=DEV
    separate, // -o IMAGE or -o=IMAGE: required, and may be the next argument
};

// The argument as given: `given` is false for "--simulate", true for
// "--simulate=" (with an empty text) and "--simulate=FILE".
struct OptionValue {
    bool given = false;
    std::string text;
};

struct OptionText {
    const char* name; // "--sim-base"
    ValueKind value = ValueKind::none;
    bool once = false;           // given at most once
    const char* usage = nullptr; // in the usage line ("[--sim-base=BASE]"), or nullptr
    const char* shown = nullptr; // in --help ("--sim-base=BASE"), or nullptr: not listed
    const char* help = "";       // its help text, lines split by '\n'
};

// The entry of --help: "  SHOWN   first line", the further lines under it.
std::string help_entry(const char* shown, const char* help);

// A number option's value within [min, max], hexadecimal or decimal. "" or
// the one line refusing it: "NAME needs WHAT BOUNDS, not 'VALUE'", BOUNDS
// being "from MIN to MAX" unless the range says it another way.
struct NumberRange {
    const char* what; // "a number of pagers"
    std::uint64_t min, max;
    const char* bounds = nullptr; // "above 0", "from 0x1 to 0xFFFD such as 0x378"
};
std::string parse_in_range(const std::string& name, const std::string& value,
                           const NumberRange& range, std::uint64_t& out);

} // namespace pager
