// The command line: parsed completely before the screen starts or any port
// or file is touched. Each option is one row (the program's own here, each
// back end's with the back end); the parser, the usage line and --help are
// made from the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "hw/hardware.h"
#include "image/image_file.h"
#include "image/password.h"
#include "platform/parse.h" // parse_number, printable

namespace pager {

// What the run does: the form, or one of the commands that need no terminal.
enum class Command {
    form,
    read,
    write,
    verify,
    show,
    program,
    diff,
    dump,
    probe,
    backups,
    restore
};

// The back ends, in the one list of the composition root, and the one that
// runs when the options choose none.
extern const std::span<const BackEnd* const> back_ends;
extern const BackEnd& default_back_end;

// The configuration file's adapter settings: the default adapter and its
// pins (`adapter = ch341a`, `pins = ...`; a port such as `adapter =
// /dev/parport1`), taken when the command line names no adapter, and the ids
// the default search also counts (`search = ftdi:0403:6001`, one a line).
struct AdapterConfig {
    struct Value {
        std::string text;
        int line = 0;
    };
    std::string path; // the file, for its errors ("PATH:LINE: ...")
    std::optional<Value> adapter, pins;
    std::vector<Value> search;
    // `read-at-start = yes|no`: the form reads the pager before the first key.
    std::optional<Value> read_at_start;
    std::string error; // a setting given twice: the line saying so
};
// The adapter settings of a config file as read (a missing or unreadable one
// gives none: the password's reading reports an unreadable file).
AdapterConfig adapter_config(const ConfigFile& file);

struct Options {
    Options(); // every back end's settings at their defaults

    Command command = Command::form;
    bool help = false;
    bool version = false;
    std::optional<std::string> trace; // --trace=FILE.vcd
    // The class whose limits the program holds the bus phases to.
    const hw::Timing* bus = &hw::slow;
    // The settings of each back end of `back_ends`, in its order, and the
    // one that runs.
    std::vector<std::shared_ptr<BackEndSettings>> back_end_settings;
    const BackEnd* back_end = &default_back_end;
    // No adapter named on the command line or in the configuration file:
    // detection tries the parallel ports, then the USB programmers the
    // rows search for (with the configuration's `search` texts).
    bool searching = false;
    std::vector<std::string> search;

    // The commands' own options.
    std::optional<std::string> file;   // IMAGE (write, verify, show, restore) or PROFILE (program)
    std::optional<std::string> other;  // diff's second side, B (without it: the pager)
    std::optional<std::string> output; // read -o IMAGE
    // The image file's format and byte order (--format, --byte-order): by
    // its extension and its marker word when not given.
    std::optional<image_file::Format> format;
    std::optional<image_file::ByteOrder> byte_order;
    bool json = false;    // show --json
    bool quiet = false;   // no progress on stderr
    bool verbose = false; // verify, diff: every differing word, not the first 16
    bool no_backup = false;
    bool read_at_start = false;        // the form: an F4 before the first key
    bool force = false;                // program a pager whose memory holds no settings
    std::vector<std::string> sets;     // program --set KEY=VALUE, in order
    std::optional<unsigned> count;     // program a batch of pagers
    std::optional<std::uint32_t> step; // batch_step when --count comes without it
    std::optional<unsigned> first;     // the batch resumed at this pager
    bool dry_run = false;              // program: read and tell, write nothing
    std::optional<std::string> log;    // CSV, one line per pager
    bool stop_on_error = false;
    std::vector<unsigned> only;           // program: these pagers of the batch, in order
    std::optional<std::uint32_t> address; // backups: of this address A only
    bool all = false;                     // write: every word, not only those that differ
    bool yes = false;                     // restore: write without asking
};

// The step between pager addresses of a site: a batch's --step when none is given.
constexpr std::uint32_t batch_step = 8;

// The settings of the back end that runs.
const BackEndSettings& chosen_settings(const Options& o);

// A back end's settings by their kind.
template <class S> const S& settings_of(const Options& o) {
    for (const auto& s : o.back_end_settings)
        if (const S* own = dynamic_cast<const S*>(s.get())) return *own;
    static const S defaults;
    return defaults;
}

// The name of a command as typed.
const char* command_name(Command c);

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
    bool usage = true; // the error is the command line's (not the config file's)
};

// The command line, over the configuration file's adapter settings.
ParseResult parse_options(const std::vector<std::string>& args, const AdapterConfig& config = {});

// A text made from the rows.
struct RowText {
    std::string (*make)();
    explicit operator std::string() const { return make(); }
};

extern const RowText usage_line;
extern const char* const version_text;
extern const RowText help_text; // printed after the usage line by --help

} // namespace pager
