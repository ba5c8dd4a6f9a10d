/*
 * Turns the command line, with the config file's settings under it, into an Options, and builds
 * the usage and help texts from the same tables that drive the parsing. parse_options takes the
 * command from the first argument, then hands the rest to parse_argument, which finds the option's
 * row, takes its value and calls the row's apply function. What depends on the whole line waits in
 * Parsing until check_line, which settles the back end, the config file, the pins, the batch's
 * pagers and the command's needs, in that order. A refusal travels as a string, empty meaning
 * success, and the first one ends the parse. The places in back_ends and in
 * Options::back_end_settings match one for one, so an index into one serves the other.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/layout.h"
#include "platform/folders.h"

namespace pager {

const char* const version_text = "pagerprog 1.0.0";

namespace {

// One bit for each command, so that a row names its commands as a mask and one & tells whether the
// current command is among them. The enumerators must stay below the bit width of unsigned.
constexpr unsigned bit(Command c) {
    return 1u << unsigned(c);
}
// Sets the bits of all commands up to restore: were restore number 10, 1 << 10 doubled and less 1
// gives 0x7FF, bits 0 to 10. A command numbered after restore would fall outside the mask, and its
// --help and --version would be refused.
constexpr unsigned everywhere = (bit(Command::restore) << 1) - 1;
constexpr unsigned commands_only = everywhere & ~bit(Command::form);
// The runs that reach a pager (backups reads files only).
constexpr unsigned with_pager = everywhere & ~bit(Command::backups);

// One row serves the parser (word and command), the help text (shown and help) and command_name,
// so a new command needs its row here before its word is recognised.
struct CommandRow {
    const char* word;
    Command command;
    const char* usage; // in the usage line
    const char* shown; // in --help
    const char* help;
};
// The order here is the order of the help text and of the list in the unknown-command line. The
// form has no row, since no word starts it. The size must match the rows: one too few would leave
// a row with a null word, which the comparisons with the arguments would read.
constexpr std::array<CommandRow, 10> command_rows{{
    {"read", Command::read, "read [-o IMAGE]", "read [-o IMAGE]",
     "the pager's whole memory, printed as a profile and with -o\n"
     "saved as an image file (raw, Intel HEX or S-record)"},
    {"write", Command::write, "write IMAGE [--all]", "write IMAGE",
     "an image onto the pager: the words that differ written\n"
     "(--all: every word), then all 256 verified"},
    {"verify", Command::verify, "verify IMAGE|PROFILE", "verify FILE",
     "compares the pager with an image (a .bin, .hex or .srec\n"
     "file, or any of 512 bytes) or with a profile's settings"},
    {"show", Command::show, "show [IMAGE] [--json]", "show [IMAGE]",
     "the settings of an image (without IMAGE: of the pager)"},
    {"program", Command::program,
     "program PROFILE [--set KEY=VALUE]... [--dry-run] [--count=N [--step=S] [--first=K]] "
     "[--log=FILE.csv]",
     "program PROFILE",
     "a profile's settings onto the pager: reads it first, keeps\n"
     "every word the form does not own, writes only the words\n"
     "that differ and verifies all 256"},
    {"diff", Command::diff, "diff A [B]", "diff A [B]",
     "two images or profiles compared (without B: A and the\n"
     "pager): the settings that differ, then the words"},
    {"dump", Command::dump, "dump [IMAGE]", "dump [IMAGE]",
     "the 256 words in hex, 8 a line, the greeting's characters\n"
     "beside its words (without IMAGE: of the pager)"},
    {"probe", Command::probe, "probe", "probe",
     "checks the adapter and the pager's memory, reading only, one\n"
     "line each; without adapter options lists the adapters seen"},
    {"backups", Command::backups, "backups [--address=A] [--json]", "backups",
     "the backups kept, newest first, one line each: time,\n"
     "address A, greeting, language, file; reads files only"},
    {"restore", Command::restore, "restore [BACKUP] [--yes]", "restore [BACKUP]",
     "the newest backup of the pager's address A that differs\n"
     "from what it holds (or BACKUP) shown, asked for and written\n"
     "back, then all 256 words verified"},
}};

// The parse under way: the options, and a --pins given before the adapter
// that is to read it.
struct Parsing {
    // Refers to the options inside the ParseResult, so what an apply function stores is already in
    // the result.
    Options& o;
    std::optional<std::string> pins;
    std::optional<std::size_t> adapter; // its place in back_ends
    // Kept as text because its upper bound is the batch's size, and --count may come later on the
    // line.
    std::optional<std::string> first;   // --first=K, read once --count is known
    std::optional<std::string> only;    // --only=K[,K...], likewise
    const AdapterConfig& config;
    bool config_error = false; // the error is the config file's
};

// Where a row of the program's own shows in the usage line and --help.
enum class Place {
    with_every_back_end, // [--bus=...] in each of the usage line's ways of running
    alone,               // pagerprog --help | --version
    command,             // the commands' own options
    adapter,             // the adapters' back ends give its texts
};

// A row carries all that the parser needs for one option: its name and kind of value, the commands
// that may use it, and the function that stores it. Adding an option is adding a row, and the help
// text picks it up by its place.
struct AppOption {
    OptionText text;
    Place place;
    unsigned commands;            // the commands it belongs to (bits of Command)
    // May stay null only in a row that belongs to every command, as --help and --version do;
    // otherwise the refusal in parse_argument would append a null pointer to its line.
    const char* owners = nullptr; // as the error names them
    const char* alias = nullptr;  // "-h", or nullptr
    // Returns an empty string when the value is taken, otherwise the line refusing it. It is
    // called after take_value, so an option that requires a value never gets an empty one here.
    std::string (*apply)(Parsing& p, const OptionValue& v);
};

std::string set_bus(Parsing& p, const OptionValue& v) {
    // The result is stored first and then tested: no class for the text leaves the field unset,
    // and that picks the error line.
    p.o.bus = timing_class(v.text);
    return p.o.bus ? "" : "--bus needs fast or slow, not '" + printable(v.text) + "'";
}

// The adapter row NAME answers to ("ftdi" of "ftdi:0403:6001"), if any.
std::optional<std::size_t> adapter_row(const std::string& text) {
    // Cuts at the first ':' or ','. With neither, find_first_of gives npos and substr takes the
    // whole text, so a bare adapter name matches too. The comparison is exact, with no
    // abbreviations.
    const std::string name = text.substr(0, text.find_first_of(":,"));
    // The place returned indexes back_end_settings as well as back_ends. Back ends without an
    // adapter are stepped over before their name is looked at.
    for (std::size_t i = 0; i < back_ends.size(); ++i)
        if (back_ends[i]->adapter && name == back_ends[i]->adapter->name) return i;
    return std::nullopt;
}

// The adapters the rows name ("--adapter=ftdi[...], --adapter=ch341a[...]"),
// those the search looks for alone or every one, for the lines refusing one.
std::string adapter_names(bool searched_only) {
    std::string names;
    for (const BackEnd* b : back_ends)
        if (b->adapter && (!searched_only || b->adapter->search))
            names += (names.empty() ? "" : ", ") + std::string(b->adapter->form);
    return names;
}

// --adapter=NAME[...] goes to the back end that answers to NAME.
std::string set_adapter(Parsing& p, const OptionValue& v) {
    // An unknown name is refused before anything is stored, with every known form listed, not just
    // those the search covers.
    const auto row = adapter_row(v.text);
    if (!row)
        return "unknown adapter '" + printable(v.text) + "' (known: " + adapter_names(false) + ")";
    // Remembered before select runs, so that a --pins later on the line goes straight to this
    // adapter, and so that check_line knows there is one to read a --pins that came earlier.
    p.adapter = *row;
    return back_ends[*row]->adapter->select(*p.o.back_end_settings[*row], v.text);
}

// Needs p.adapter to be set, as it dereferences it unchecked: set_pins tests it first, and
// check_line refuses a waiting --pins without an adapter before it gets here.
std::string adapter_pins(Parsing& p, const std::string& text) {
    return back_ends[*p.adapter]->adapter->pins(*p.o.back_end_settings[*p.adapter], text);
}

// --pins is read by the adapter's back end, once it is known.
std::string set_pins(Parsing& p, const OptionValue& v) {
    // With --adapter first the pins are read at once; with --pins first the text waits in p.pins
    // for check_line. It also waits when the line names no adapter at all, as the config file may
    // still supply one.
    if (p.adapter) return adapter_pins(p, v.text);
    p.pins = v.text;
    return {};
}

std::string set_count(Parsing& p, const OptionValue& v) {
    std::uint64_t n = 0;
    std::string e = parse_in_range("--count", v.text, {"a number of pagers", 1, 10000}, n);
    // The range check comes first, so for an accepted value the narrowing loses nothing. A refused
    // one is stored as well, but the error ends the parse and main returns before it looks at the
    // options.
    p.o.count = unsigned(n);
    return e;
}

std::string set_step(Parsing& p, const OptionValue& v) {
    std::uint64_t n = 0;
    // Zero is refused, as it would give each pager of a batch the same address. That a step needs
    // --count is left to check_command, because --count may follow on the line.
    std::string e = parse_in_range("--step", v.text, {"an address step", 1, highest_address}, n);
    p.o.step = std::uint32_t(n);
    return e;
}

// Read against --count once the whole line is: 1 to N.
std::string set_first(Parsing& p, const OptionValue& v) {
    p.first = v.text;
    return {};
}

std::string check_first(Parsing& p) {
    if (!p.first) return {};
    // Tested before the range, which dereferences the count. The count is at least 1 once set, so
    // the range below is never empty.
    if (!p.o.count) return "--first resumes a batch: give it with the batch's --count=N";
    std::uint64_t k = 0;
    // With --count=50, --first=50 is the highest accepted and 51 is refused.
    std::string e = parse_in_range("--first", *p.first, {"a pager of the batch", 1, *p.o.count}, k);
    p.o.first = unsigned(k);
    return e;
}

std::string set_format(Parsing& p, const OptionValue& v) {
    // An unknown name leaves the field unset, and the same field then picks between success and
    // the error line; set_byte_order works the same way.
    p.o.format = image_file::format_named(v.text);
    return p.o.format ? "" : "--format needs bin, ihex or srec, not '" + printable(v.text) + "'";
}

std::string set_byte_order(Parsing& p, const OptionValue& v) {
    p.o.byte_order = image_file::byte_order_named(v.text);
    return p.o.byte_order ? ""
                          : "--byte-order needs le (low byte first) or be (high byte first), "
                            "not '" +
                                printable(v.text) + "'";
}

// A lambda without captures, so it converts to the plain function pointer in AppOption::apply. The
// comma expression sets the field and then yields the empty string that means success.
#define PAGERPROG_FLAG(field)                                                                      \
    [](Parsing& p, const OptionValue&) { return (p.o.field = true, std::string()); }
// The same for options whose text is kept as given. The rows using it all demand a value, so
// take_value has already refused an empty one.
#define PAGERPROG_TEXT(field)                                                                      \
    [](Parsing& p, const OptionValue& v) { return (p.o.field = v.text, std::string()); }

// --only=K[,K...]: pagers of the batch, each once, in the order given.
std::string set_only(Parsing& p, const OptionValue& v) {
    p.only = v.text;
    return {};
}

std::string check_only(Parsing& p) {
    if (!p.only) return {};
    if (!p.o.count)
        return "--only programs some pagers of a batch: give it with the batch's --count=N";
    // Only reached once --count is known to be given, and check_first has passed its value by
    // then, so a bad --first is named before the clash of the two.
    if (p.first)
        return "options --only and --first exclude each other; give the pagers to do with --only";
    std::string text = *p.only;
    // Walks the list by commas. For "3,7,12" the comma at 1 gives "3", the next search starts at 2
    // and gives "7", and from 4 no comma is left, so "12" is the last piece and the loop ends.
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        // With no comma left the length is npos, which takes the rest of the text. After a
        // trailing comma, as in "3,", the start equals the text's size and the last piece is
        // empty; it goes through the number check like the others instead of being dropped.
        const std::string one = text.substr(at, comma == std::string::npos ? comma : comma - at);
        std::uint64_t k = 0;
        if (std::string e =
                parse_in_range("--only", one, {"a pager of the batch", 1, *p.o.count}, k);
            !e.empty())
            return e;
        // Compares numbers already parsed, so each pager is in the list once at most. The list
        // keeps the order given and is not sorted.
        if (std::find(p.o.only.begin(), p.o.only.end(), unsigned(k)) != p.o.only.end())
            return "--only names pager " + one + " twice";
        p.o.only.push_back(unsigned(k));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return {};
}

std::string set_address(Parsing& p, const OptionValue& v) {
    std::uint64_t a = 0;
    // The lower bound is 0 here, unlike for --count and --step, because 0 is an address a pager
    // can have.
    std::string e =
        parse_in_range("--address", v.text, {"a pager address A", 0, highest_address}, a);
    p.o.address = std::uint32_t(a);
    return e;
}

// The commands that can name an image file. Belonging to the mask is only the first test:
// check_command later refuses --format and --byte-order when the line names no file after all.
constexpr unsigned image_commands = bit(Command::read) | bit(Command::write) |
                                    bit(Command::verify) | bit(Command::show) | bit(Command::diff) |
                                    bit(Command::dump) | bit(Command::restore);

// The order sets the order in the help text. The size must match the rows, as a missing one would
// leave a null name for find_row to compare. A row with a null shown text must keep
// Place::adapter, the one place make_help_text passes over. Rows without once may be repeated: a
// flag is then just set again, while --set adds to its list in the order given, so later values
// follow earlier ones.
const std::array<AppOption, 26> app_rows{{
    {.text = {.name = "--bus",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--bus=fast|slow]",
              .shown = "--bus=CLASS",
              .help = "hold each bus phase for a slow part (the default) or, when\n"
                      "the pager's memory is known to be a 5 V part, a fast one"},
     .place = Place::with_every_back_end,
     .commands = with_pager,
     .owners = "the form and the commands that reach a pager",
     .apply = set_bus},
    {.text = {.name = "--trace",
              .value = ValueKind::required,
              .once = true,
              .usage = "[--trace=FILE.vcd]",
              .shown = "--trace=FILE.vcd",
              .help = "record the adapter's lines as a Value Change Dump"},
     .place = Place::with_every_back_end,
     .commands = with_pager,
     .owners = "the form and the commands that reach a pager",
     .apply = PAGERPROG_TEXT(trace)},
    {.text = {.name = "--adapter",
              .value = ValueKind::required,
              .once = true,
              .shown = nullptr,
              .help = ""},
     .place = Place::adapter,
     .commands = with_pager,
     .owners = "the form and the commands that reach a pager",
     .apply = set_adapter},
    {.text = {.name = "--pins",
              .value = ValueKind::required,
              .once = true,
              .shown = nullptr,
              .help = ""},
     .place = Place::adapter,
     .commands = with_pager,
     .owners = "the form and the commands that reach a pager",
     .apply = set_pins},
    {.text = {.name = "--help", .usage = "--help", .shown = "-h, --help", .help = "this text"},
     .place = Place::alone,
     .commands = everywhere,
     .alias = "-h",
     .apply = PAGERPROG_FLAG(help)},
    {.text = {.name = "--version",
              .usage = "--version",
              .shown = "--version",
              .help = "the program's version"},
     .place = Place::alone,
     .commands = everywhere,
     .apply = PAGERPROG_FLAG(version)},
    {.text = {.name = "-o",
              .value = ValueKind::separate,
              .once = true,
              .shown = "-o IMAGE",
              .help = "read: the image file to write"},
     .place = Place::command,
     .commands = bit(Command::read),
     .owners = "read",
     .apply = PAGERPROG_TEXT(output)},
    {.text = {.name = "--format",
              .value = ValueKind::required,
              .once = true,
              .shown = "--format=bin|ihex|srec",
              .help = "read, write, verify, show, diff, dump, restore: the image\n"
                      "file is raw (512 bytes), Intel HEX or S-record (default: by\n"
                      "its extension, .hex .ihex .ihx or .srec .s19 .s28 .s37 .mot)"},
     .place = Place::command,
     .commands = image_commands,
     .owners = "read, write, verify, show, diff, dump and restore",
     .apply = set_format},
    {.text = {.name = "--byte-order",
              .value = ValueKind::required,
              .once = true,
              .shown = "--byte-order=le|be",
              .help = "read, write, verify, show, diff, dump, restore: the image's\n"
                      "words low or high byte first (default: by word 12, 0x5AA5\n"
                      "read in either order; read -o writes little-endian)"},
     .place = Place::command,
     .commands = image_commands,
     .owners = "read, write, verify, show, diff, dump and restore",
     .apply = set_byte_order},
    {.text = {.name = "--json",
              .shown = "--json",
              .help = "show, read: the settings as JSON; backups: the list"},
     .place = Place::command,
     .commands = bit(Command::show) | bit(Command::read) | bit(Command::backups),
     .owners = "show, read and backups",
     .apply = PAGERPROG_FLAG(json)},
    {.text = {.name = "--set",
              .value = ValueKind::separate,
              .shown = "--set KEY=VALUE",
              .help = "program, verify: one key over the profile's (may be\n"
                      "repeated)"},
     .place = Place::command,
     .commands = bit(Command::program) | bit(Command::verify),
     .owners = "program and verify",
     .apply = [](Parsing& p,
                 const OptionValue& v) { return (p.o.sets.push_back(v.text), std::string()); }},
    {.text = {.name = "--force",
              .shown = "--force",
              .help = "program: also a pager whose memory holds no settings;\n"
                      "write: also an image that is no pager image"},
     .place = Place::command,
     .commands = bit(Command::program) | bit(Command::write),
     .owners = "program and write",
     .apply = PAGERPROG_FLAG(force)},
    {.text = {.name = "--all",
              .shown = "--all",
              .help = "write, restore: every word of the image, not only those\n"
                      "that differ from what the pager holds"},
     .place = Place::command,
     .commands = bit(Command::write) | bit(Command::restore),
     .owners = "write and restore",
     .apply = PAGERPROG_FLAG(all)},
    {.text = {.name = "--count",
              .value = ValueKind::required,
              .once = true,
              .shown = "--count=N",
              .help = "program: a batch of N pagers, one after the other"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = set_count},
    {.text = {.name = "--step",
              .value = ValueKind::required,
              .once = true,
              .shown = "--step=S",
              .help = "program: address A rises by S from pager to pager\n"
                      "(default 8, the step between a site's pager addresses)"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = set_step},
    {.text = {.name = "--first",
              .value = ValueKind::required,
              .once = true,
              .shown = "--first=K",
              .help = "program: resume a batch at pager K of N: its address\n"
                      "A + (K-1) x S, its memory file and log index"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = set_first},
    {.text = {.name = "--only",
              .value = ValueKind::required,
              .once = true,
              .shown = "--only=K[,K...]",
              .help = "program: only these pagers of a batch of N, each with its\n"
                      "address, memory file and log index in the whole batch"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = set_only},
    {.text = {.name = "--dry-run",
              .shown = "--dry-run",
              .help = "program: read the pager, print the settings it would get\n"
                      "and how many words would change; write nothing"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = PAGERPROG_FLAG(dry_run)},
    {.text = {.name = "--log",
              .value = ValueKind::required,
              .once = true,
              .shown = "--log=FILE.csv",
              .help = "program: one line per pager (time, index, address A,\n"
                      "result, backup file)"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = PAGERPROG_TEXT(log)},
    {.text = {.name = "--stop-on-error",
              .shown = "--stop-on-error",
              .help = "program: end a batch at its first failed pager"},
     .place = Place::command,
     .commands = bit(Command::program),
     .owners = "program",
     .apply = PAGERPROG_FLAG(stop_on_error)},
    {.text = {.name = "--verbose",
              .shown = "--verbose",
              .help = "verify, diff: every differing word, not the first 16;\n"
                      "program: a batch's lines in full, not one a pager"},
     .place = Place::command,
     .commands = bit(Command::verify) | bit(Command::diff) | bit(Command::program),
     .owners = "verify, diff and program",
     .apply = PAGERPROG_FLAG(verbose)},
    {.text = {.name = "--yes",
              .shown = "--yes",
              .help = "restore: write without asking (for scripts; without it\n"
                      "restore needs a terminal to ask on)"},
     .place = Place::command,
     .commands = bit(Command::restore),
     .owners = "restore",
     .apply = PAGERPROG_FLAG(yes)},
    {.text = {.name = "--address",
              .value = ValueKind::required,
              .once = true,
              .shown = "--address=A",
              .help = "backups: only those of the pager address A"},
     .place = Place::command,
     .commands = bit(Command::backups),
     .owners = "backups",
     .apply = set_address},
    {.text = {.name = "--quiet",
              .shown = "--quiet",
              .help = "no progress and no line naming the adapter on stderr"},
     .place = Place::command,
     .commands = commands_only,
     .owners = "the commands",
     .apply = PAGERPROG_FLAG(quiet)},
    {.text = {.name = "--no-backup",
              .shown = "--no-backup",
              .help = "no copy of the memory read in\n" PAGERPROG_BACKUPS_SHOWN
                      "\n(the form's F1 then writes without reading the pager first)"},
     .place = Place::command,
     .commands = with_pager,
     .owners = "the form and the commands that reach a pager",
     .apply = PAGERPROG_FLAG(no_backup)},
    {.text = {.name = "--read-at-start",
              .shown = "--read-at-start",
              .help = "the form: read the pager (F4) before the first key\n"
                      "(read-at-start = yes in pagerprog.conf does the same)"},
     .place = Place::command,
     .commands = bit(Command::form),
     .owners = "the form",
     .apply = PAGERPROG_FLAG(read_at_start)},
}};

#undef PAGERPROG_FLAG
#undef PAGERPROG_TEXT

// The row an argument names: one of the program's own, or one of a back
// end's (with the back end's place in the list).
struct Row {
    // Null when no row answers to the argument, which is how the caller tells. When it is set,
    // exactly one of app and back_end is set too.
    const OptionText* text = nullptr;
    const AppOption* app = nullptr;
    const BackEndOption* back_end = nullptr;
    // Has a meaning only together with back_end.
    std::size_t index = 0;
};

// Takes the part before '=' and the whole argument. Long names are matched on the first, so
// "--count=5" finds --count; an alias is matched on the second, so "-h" is found but "-h=1" is
// not.
Row find_row(const std::string& name, const std::string& arg) {
    for (const AppOption& r : app_rows)
        if (name == r.text.name || (r.alias && arg == r.alias)) return {&r.text, &r, nullptr, 0};
    // Searched after the program's own rows, so a back end's option with the same name as one of
    // those would never be reached.
    for (std::size_t i = 0; i < back_ends.size(); ++i)
        for (const BackEndOption& r : back_ends[i]->options)
            if (name == r.text.name) return {&r.text, nullptr, &r, i};
    return {};
}

// An argument that is no option: a command in the wrong place, an unknown
// one, or an unknown option.
std::string unknown_argument(const Options& o, const std::string& a, std::size_t i) {
    // Words are looked at only for the form, because under a command parse_argument has already
    // taken every argument that does not start with '-' as a file.
    const bool word = o.command == Command::form && !a.empty() && a[0] != '-';
    // The form's arguments start at 0, so a word there stood where a command belongs, as in
    // "pagerprog raed", and the known commands are listed.
    if (word && i == 0) {
        std::string names;
        for (const CommandRow& c : command_rows)
            names += (names.empty() ? "" : ", ") + std::string(c.word);
        return "unknown command '" + printable(a) + "' (commands: " + names + ")";
    }
    // Catches a command after an option: "pagerprog --bus=slow read" is told that read must come
    // first. Other words after the first argument fall through to the unknown-option line.
    for (const CommandRow& c : command_rows)
        if (o.command == Command::form && i > 0 && a == c.word)
            return "the command '" + a + "' must come first: pagerprog " + a + " [OPTIONS]";
    return "unknown option '" + printable(a) + "'";
}

// The value of the option at args[i], by the row's kind: "" or the line
// refusing it. A separate value moves i on.
std::string take_value(const OptionText& text, const std::vector<std::string>& args, std::size_t& i,
                       OptionValue& v) {
    const std::string name = text.name;
    // Takes the next argument only when the option has no '=' part, so "-o a.bin" and "-o=a.bin"
    // mean the same. The next argument is taken whatever it looks like, even with a leading '-'.
    // Moving i here keeps the caller's loop from parsing the value again as an argument.
    if (text.value == ValueKind::separate && !v.given && i + 1 < args.size()) {
        v.given = true;
        v.text = args[++i];
    }
    // Tests for the '=' and not for text after it, so "--json=" is refused like "--json=1".
    if (text.value == ValueKind::none && v.given) return "option " + name + " takes no value";
    // Refuses both a missing value and an empty one: "--trace=" fails here, and so does "--trace
    // a.vcd" in two arguments, as a required value must follow the '='.
    if ((text.value == ValueKind::required || text.value == ValueKind::separate) &&
        (!v.given || v.text.empty()))
        return "option " + name + " needs a value (" + name + "=...)";
    return {};
}

// One argument: "" or the line refusing it.
std::string parse_argument(Parsing& p, const std::vector<std::string>& args, std::size_t& i,
                           std::vector<std::string>& seen) {
    Options& o = p.o;
    const std::string& a = args[i];
    // The commands' IMAGE or PROFILE.
    if (o.command != Command::form && !a.empty() && a[0] != '-') {
        // For diff the first word becomes file and the second other. In "diff a b c", c finds both
        // filled and is refused by the next test, which keeps diff out of the one-file message
        // further down.
        if (o.file && o.command == Command::diff && !o.other) {
            o.other = a;
            return {};
        }
        if (o.command == Command::diff && o.other)
            return "diff compares two files, not also '" + printable(a) + "'";
        if (o.file)
            return std::string(command_name(o.command)) + " takes one file, not also '" +
                   printable(a) + "'";
        o.file = a;
        return {};
    }
    // Only the first '=' splits, so "--set=KEY=VALUE" keeps "KEY=VALUE" whole as its value.
    // Without one, substr takes the entire argument as the name.
    const std::size_t eq = a.find('=');
    const Row row = find_row(a.substr(0, eq), a);
    if (!row.text) return unknown_argument(o, a, i);
    const std::string name = row.text->name;
    // Compared by the row's own name. This stands before the test of the command, so a repeated
    // option is reported as repeated only if its first use was accepted.
    if (row.text->once) {
        for (const std::string& n : seen)
            if (n == name) return "option " + name + " is given more than once";
        seen.push_back(name);
    }
    // Tests the program's own rows only. Back ends' options have no mask and pass here for every
    // command; check_line refuses them for backups.
    if (row.app && !(row.app->commands & bit(o.command)))
        return "option " + name + " belongs to " + row.app->owners +
               (o.command == Command::form ? std::string(", not to the form")
                                           : std::string(", not to ") + command_name(o.command));
    // Starts as not given. An '=' marks it as given even with nothing after it, which lets
    // take_value tell "--opt" from "--opt=".
    OptionValue v;
    if (eq != std::string::npos && !(row.app && row.app->alias && a == row.app->alias))
        v = {true, a.substr(eq + 1)};
    if (std::string e = take_value(*row.text, args, i, v); !e.empty()) return e;
    // A program's option writes into the options by way of p; a back end's option sees nothing but
    // the settings object of its own back end.
    return row.app ? row.app->apply(p, v) : row.back_end->apply(*o.back_end_settings[row.index], v);
}

// What each command needs besides its options.
std::string check_command(const Options& o) {
    // Runs last, when every option has been taken, so the tests do not depend on the order of the
    // arguments. Commands that need nothing more, and the form, fall to the default.
    const std::string cmd = command_name(o.command);
    switch (o.command) {
    case Command::write:
        if (!o.file) return "write needs an image file: pagerprog write IMAGE";
        break;
    case Command::verify:
        if (!o.file) return "verify needs an image or a profile: pagerprog verify FILE";
        break;
    case Command::program:
        if (!o.file) return "program needs a profile: pagerprog program PROFILE";
        if (o.step && !o.count) return "--step is for a batch (--count=N)";
        // Refuses any --count, even of 1; the test of --trace below lets a batch of one through.
        if (o.dry_run && o.count) return "--dry-run looks at one pager; leave --count out";
        if (o.dry_run && o.log) return "--dry-run programs no pager to log; leave --log out";
        if (o.stop_on_error && !o.count) return "--stop-on-error is for a batch (--count=N)";
        if (o.trace && o.count && *o.count > 1)
            return "--trace records one pager; leave it out of a batch of more than one";
        break;
    case Command::diff:
        if (!o.file)
            return "diff needs an image or profile: pagerprog diff A [B] (without B: A and the "
                   "pager)";
        break;
    case Command::read:
        if (o.file) return "read takes no file but -o IMAGE, not '" + printable(*o.file) + "'";
        break;
    case Command::probe:
        if (o.file) return "probe takes no file, not '" + printable(*o.file) + "'";
        break;
    case Command::backups:
        if (o.file)
            return "backups takes no file, not '" + printable(*o.file) +
                   "' (--address=A lists one pager's)";
        break;
    default:
        break;
    }
    // By now write, verify and diff are sure to have a file, and read cannot have one but -o. What
    // is left to catch is read without -o, show or dump on the pager itself and restore without
    // BACKUP. When both options are given the line names --format.
    if ((o.format || o.byte_order) && !o.file && !o.output)
        return std::string(o.format ? "--format" : "--byte-order") + " is for an image file: " +
               (o.command == Command::read ? "read -o IMAGE" : "show IMAGE");
    return {};
}

// `search = ...` lines: each a text of an adapter the search looks for, in
// that adapter's --adapter form.
std::string read_search(Parsing& p, const std::string& where_prefix) {
    // Every search line is checked on every run that reads the config, even one that names its
    // adapter, so a mistake in the file shows up with its line number instead of waiting for a
    // search.
    for (const AdapterConfig::Value& v : p.config.search) {
        const std::string where = where_prefix + std::to_string(v.line) + ": ";
        const auto row = adapter_row(v.text);
        // The row's name alone is not enough: an adapter without a search entry is refused too,
        // and the message lists only those that have one.
        if (!row || !back_ends[*row]->adapter->search)
            return where + "search needs an adapter the search looks for (" + adapter_names(true) +
                   "), not '" + printable(v.text) + "'";
        // The text is tried on a fresh settings object that is then thrown away. Using the real
        // one would alter the settings of a back end that nobody has chosen. Only the text is
        // kept, in the file's order.
        auto scratch = back_ends[*row]->defaults();
        if (std::string e = back_ends[*row]->adapter->select(*scratch, v.text); !e.empty())
            return where + "search: " + e;
        p.o.search.push_back(v.text);
    }
    return {};
}

// The config file's adapter, for a command line that names none: an adapter
// row's text, or the value of the option a row takes it by (a port).
std::string read_configured_adapter(Parsing& p, const std::string& where_prefix) {
    const AdapterConfig& c = p.config;
    // The caller must have seen that the file sets an adapter; it is dereferenced here without a
    // test.
    const AdapterConfig::Value& a = *c.adapter;
    const std::string where = where_prefix + std::to_string(a.line) + ": ";
    if (const auto row = adapter_row(a.text)) {
        // Set although the line named no adapter, so that check_line then accepts a --pins from
        // the line and reads it for this adapter.
        p.adapter = *row;
        // Set directly, because check_line has collected the chosen back ends before the config is
        // read.
        p.o.back_end = back_ends[*row];
        if (std::string e = back_ends[*row]->adapter->select(*p.o.back_end_settings[*row], a.text);
            !e.empty())
            return where + "adapter: " + e;
        // A --pins without --adapter is still waiting in p.pins at this point. Skipping the file's
        // pins leaves it to check_line to apply the line's text, so the two never mix.
        if (!c.pins || p.pins) return {}; // the command line's --pins over the file's
        const std::string e =
            back_ends[*row]->adapter->pins(*p.o.back_end_settings[*row], c.pins->text);
        return e.empty() ? e : where_prefix + std::to_string(c.pins->line) + ": pins: " + e;
    }
    // The text is no adapter's name, so it is tried as a port: the back end that sets
    // configured_by names one of its own options there, and that option's apply gets the text as
    // if it had been typed after the '='.
    for (std::size_t i = 0; i < back_ends.size(); ++i) {
        const char* by = back_ends[i]->configured_by;
        if (!by) continue;
        for (const BackEndOption& r : back_ends[i]->options) {
            if (std::string(r.text.name) != by) continue;
            if (std::string e = r.apply(*p.o.back_end_settings[i], {true, a.text}); !e.empty())
                return where + "adapter '" + printable(a.text) + "' is no USB adapter (" +
                       adapter_names(false) + ") nor a port: " + e;
            // Reached with the port accepted. p.adapter stays empty on this path, so a --pins on
            // the command line is refused as well, by check_line.
            if (c.pins)
                return where_prefix + std::to_string(c.pins->line) +
                       ": pins are the wiring of a USB adapter; adapter = " + printable(a.text) +
                       " is a port: leave pins out";
            p.o.back_end = back_ends[i];
            return {};
        }
    }
    // Reached only when no back end offers an option to take the text by.
    return where + "unknown adapter '" + printable(a.text) + "' (known: " + adapter_names(false) +
           ")";
}

// The config file's settings under the command line's: its adapter and pins
// when the line chose no back end, and its search texts.
std::string read_config(Parsing& p, bool line_chose) {
    const AdapterConfig& c = p.config;
    // A key set twice was noted by adapter_config and is reported here, before any value of the
    // file is used.
    if (!c.error.empty()) return c.error;
    const std::string where_prefix = c.path + ":";
    // The value is checked for every command but acts on the form alone. "no" changes nothing, so
    // it does not undo a --read-at-start on the command line.
    if (c.read_at_start) {
        if (c.read_at_start->text != "yes" && c.read_at_start->text != "no")
            return where_prefix + std::to_string(c.read_at_start->line) +
                   ": read-at-start must be yes or no";
        if (p.o.command == Command::form && c.read_at_start->text == "yes")
            p.o.read_at_start = true;
    }
    if (std::string e = read_search(p, where_prefix); !e.empty()) return e;
    // Tested before the line's choice is looked at, so pins without an adapter in the file are
    // refused even when the command line names one.
    if (c.pins && !c.adapter)
        return where_prefix + std::to_string(c.pins->line) +
               ": pins are the wiring of the configured adapter: give adapter = ... in the file";
    // True only when neither the line nor the file names an adapter. main relies on it to go on to
    // detection when no port could be opened, where a named adapter's failure ends the run.
    p.o.searching = !line_chose && !c.adapter;
    if (line_chose || !c.adapter) return {};
    return read_configured_adapter(p, where_prefix);
}

// After the whole line: each back end's own check, then which one runs (one
// at most may be chosen), the --pins its adapter reads, and the command's
// needs.
std::string check_line(Parsing& p) {
    Options& o = p.o;
    // Places in back_ends, in ascending order because the loop runs that way.
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < back_ends.size(); ++i) {
        // A back end may have no check of its own. Where there is one it runs whether or not the
        // back end is chosen, so an option that makes no sense without its companion can be
        // refused.
        if (back_ends[i]->check)
            if (std::string e = back_ends[i]->check(*o.back_end_settings[i]); !e.empty()) return e;
        if (back_ends[i]->chosen(*o.back_end_settings[i])) chosen.push_back(i);
    }
    // Two chosen: named by the later row's option first ("--port and --simulate").
    if (chosen.size() > 1)
        return std::string("options ") + back_ends[chosen[1]]->chosen_by + " and " +
               back_ends[chosen[0]]->chosen_by + " exclude each other";
    // Done before the config is read; read_config replaces the back end only when none was chosen
    // here, so the command line wins. With neither, back_end keeps its initial value.
    if (!chosen.empty()) o.back_end = back_ends[chosen[0]];
    // Skipped for --help and --version, so that a mistake in the config file cannot keep the help
    // text from being shown.
    if (std::string e = o.help || o.version ? "" : read_config(p, !chosen.empty()); !e.empty()) {
        // Makes main print the error without pointing to --help, as the command line was not what
        // was wrong. The exit status is 2 either way.
        p.config_error = true;
        return e;
    }
    // Must follow read_config, which may have set p.adapter: "--pins=..." alone is accepted when
    // the file has an adapter line, and refused when it has none or names a port.
    if (p.pins && !p.adapter) {
        std::string names;
        for (const BackEnd* b : back_ends)
            if (b->adapter) names += (names.empty() ? "" : "|") + std::string(b->adapter->name);
        return "option --pins needs --adapter=" + names;
    }
    if (p.pins)
        if (std::string e = adapter_pins(p, *p.pins); !e.empty()) return e;
    // The batch and the command's needs do not matter when only a text is printed, so "write
    // --help" works without an image.
    if (o.help || o.version) return {};
    // check_first goes before check_only, and both before check_command. Each looks at the count
    // itself, so neither depends on the other having run.
    if (std::string e = check_first(p); !e.empty()) return e;
    if (std::string e = check_only(p); !e.empty()) return e;
    // The listing reads the backups folder only: an adapter named for it
    // would be a mistake of the command line.
    if (o.command == Command::backups && !chosen.empty())
        return std::string("backups reads the backups folder only and touches no adapter; leave "
                           "out ") +
               o.back_end->chosen_by;
    return check_command(o);
}

// The usage block: its first line, then one line for each way of running
// (a back end's own options, then the others) and --help | --version. A back
// end whose options would make its line wider than a terminal shows the
// first (the one that chooses it) and the rest by their shared stem.
std::string make_usage_line() {
    // One column less than the 80 of the terminal the form asks for.
    constexpr std::size_t width = 79;
    // Collects "pagerprog --help | --version": the first row brings the program's name, each later
    // one the bar. Rows of this place must have a usage text, as it is used without a test.
    std::string alone;
    for (const AppOption& r : app_rows)
        if (r.place == Place::alone)
            alone += (alone.empty() ? "pagerprog " : " | ") + std::string(r.text.usage);
    std::string out = "Usage: pagerprog [OPTION]... [COMMAND [ARG]...]\n";
    for (const BackEnd* b : back_ends) {
        // Points into the back ends' own tables, which is why the loops below go by reference; a
        // copy of a row would be gone after its turn. Options without a usage text are left out
        // here and still appear in the help.
        std::vector<const OptionText*> own;
        for (const BackEndOption& r : b->options)
            if (r.text.usage) own.push_back(&r.text);
        if (b->adapter)
            for (const OptionText& s : b->adapter->help)
                if (s.usage) own.push_back(&s);
        const std::string start = "  pagerprog [COMMAND]", end = " [OPTION]...";
        std::string line = start;
        for (const OptionText* t : own)
            line += std::string(" ") + t->usage;
        // Counts the closing " [OPTION]..." too, as it ends up on the same line. Shortening needs
        // a second option to take the stem from, so a single long one is left as it is.
        if (line.size() + end.size() > width && own.size() > 1) {
            // Starts as the whole name of the second option and is cut, option by option, to what
            // all but the first have in common. A name shorter than the stem stops the comparison
            // at its terminating null character, so mismatch does not run past it.
            std::string stem = own[1]->name;
            for (const OptionText* t : own)
                if (t != own[0])
                    stem.resize(std::mismatch(stem.begin(), stem.end(), t->name).first -
                                stem.begin());
            // Cuts back to the last '-', so the stem ends between words: "--sim-file" and
            // "--sim-fault" would share "--sim-f", the last '-' is at 5, and "--sim-" is left. If
            // there is no '-' at all, npos + 1 wraps to 0 and the stem is empty.
            stem.resize(stem.rfind('-') + 1);
            line = start + " " + own[0]->usage + " [" + stem + "...]...";
        }
        out += line + end + "\n";
    }
    // Ends without a line break; main adds its own, and a blank line before the help text.
    return out + "  " + alone;
}

// Goes through the tables in the order a reader needs them: the back ends' options, those for
// every way of running, the commands, then the commands' options. Only the prose at both ends is
// written by hand and has to be kept in step with the code.
std::string make_help_text() {
    std::string out =
        "Programs the configuration EEPROM of a TK3390 radio pager in an 80 x 25\n"
        "terminal form, or with the commands below, through the passive adapter on\n"
        "the parallel printer port, an FTDI USB adapter in bit-bang mode, a CH341A\n"
        "USB programmer or a CH347's SPI engine; --simulate runs a built-in simulated\n"
        "adapter and pager.\n\n";
    for (const BackEnd* b : back_ends) {
        for (const BackEndOption& r : b->options)
            out += help_entry(r.text.shown, r.text.help);
        // The options --adapter and --pins come from here, one entry for each adapter's form, as
        // their rows in app_rows carry no text.
        if (b->adapter)
            for (const OptionText& s : b->adapter->help)
                out += help_entry(s.shown, s.help);
    }
    // These come before the list of commands because the sentence that follows it speaks of "every
    // option above".
    for (const AppOption& r : app_rows)
        if (r.place == Place::with_every_back_end || r.place == Place::alone)
            out += help_entry(r.text.shown, r.text.help);
    out += "\nCommands:\n";
    for (const CommandRow& c : command_rows)
        out += help_entry(c.shown, c.help);
    out += "\nThe commands need no terminal and take every option above, and:\n";
    for (const AppOption& r : app_rows)
        if (r.place == Place::command) out += help_entry(r.text.shown, r.text.help);
    // The statuses are spelled out here and not taken from ExitStatus, so a change there needs one
    // here.
    return out + "\n"
                 "Exit status: 0 done, 1 device or file error (or a batch stopped before its\n"
                 "last pager), 2 usage or bad input, 3 the pager's memory does not hold what\n"
                 "was written or expected.\n"
                 "\n"
                 "Password word of the pager: PAGERPROG_PASSWORD, else 'password = ...' "
                 "in\n" PAGERPROG_CONFIG_SHOWN ".\n"
                 "\n"
                 "With no adapter named (an option, or 'adapter = ...' and 'pins = ...' in\n"
                 "that file) the parallel ports are probed, then the USB programmers: a\n"
                 "CH341A (1a86:5512) or a CH347 always counts, an FTDI chip only by ids the\n"
                 "file's 'search = ftdi:VID:PID' lines name. One found is used; several are\n"
                 "named, each with the option that picks it.\n";
}

} // namespace

// Both objects are given the function that builds the text, not a finished string.
const RowText usage_line{make_usage_line};
const RowText help_text{make_help_text};

Options::Options() {
    // Gives each back end its default settings, chosen or not, in the order of back_ends.
    // Everything that indexes back_end_settings with a place in back_ends depends on this order
    // and on none being left out.
    for (const BackEnd* b : back_ends)
        back_end_settings.push_back(b->defaults());
}

const BackEndSettings& chosen_settings(const Options& o) {
    // Finds the back end by its address, not by name. The reference belongs to o and is good only
    // as long as o is.
    for (std::size_t i = 0; i < back_ends.size(); ++i)
        if (back_ends[i] == o.back_end) return *o.back_end_settings[i];
    // When back_end is none of the list, the first back end's settings stand in, so the list must
    // not be empty.
    return *o.back_end_settings.front();
}

const char* command_name(Command c) {
    for (const CommandRow& r : command_rows)
        if (r.command == c) return r.word;
    // The form has no row in command_rows, so whatever is not found there is taken for it.
    return "form";
}

AdapterConfig adapter_config(const ConfigFile& file) {
    AdapterConfig c;
    c.path = file.path;
    // A file that was not read gives a config with nothing set, the same as a file without these
    // keys. The path is stored before that, for the messages.
    if (file.state != ConfigFile::State::read) return c;
    for (const ConfigLine& l : config_lines(file)) {
        if (!l.setting) continue; // the password's reading refuses it
        // Points at the field the key fills, so that one piece of code below deals with duplicates
        // for all three. Keys that are not for this reader, the password among them, give null and
        // are passed over without complaint.
        std::optional<AdapterConfig::Value>* one = l.key == "adapter"         ? &c.adapter
                                                   : l.key == "pins"          ? &c.pins
                                                   : l.key == "read-at-start" ? &c.read_at_start
                                                                              : nullptr;
        // Kept apart from the other keys because it may be repeated; each line adds one entry with
        // its number.
        if (l.key == "search") c.search.push_back({l.value, l.number});
        if (!one) continue;
        if (*one && c.error.empty())
            c.error = file.path + ":" + std::to_string(l.number) + ": " + l.key +
                      " is set a second time (first on line " + std::to_string((*one)->line) +
                      "); keep one";
        if (!*one) *one = AdapterConfig::Value{l.value, l.number};
    }
    return c;
}

ParseResult parse_options(const std::vector<std::string>& args, const AdapterConfig& config) {
    ParseResult r;
    // Filled by position: options, pins, adapter, first, only, config. A member added to Parsing
    // before config must be added here in the same place.
    Parsing p{r.options, std::nullopt, std::nullopt, std::nullopt, std::nullopt, config};
    std::size_t first = 0;
    if (!args.empty())
        for (const CommandRow& c : command_rows)
            if (args[0] == c.word) {
                r.options.command = c.command;
                // Steps over the command's word, which would otherwise be taken for its file.
                // Without a command word the parse starts at 0 and command keeps its initial
                // value.
                first = 1;
            }
    std::vector<std::string> seen; // options that may be given once
    // parse_argument may move i on past a separate value. The loop ends at the first error, so the
    // line reported belongs to the earliest bad argument.
    for (std::size_t i = first; i < args.size() && r.error.empty(); ++i)
        r.error = parse_argument(p, args, i, seen);
    // Only for a line whose arguments were all accepted, since the checks there read the stored
    // values as already in range.
    if (r.error.empty()) r.error = check_line(p);
    // Has a meaning only together with an error; main looks at it after finding one.
    r.usage = !p.config_error;
    return r;
}

} // namespace pager
