// The commands that need no terminal: read, write, verify, show and program
// (with its batches). Each claims the port, powers the pager through the
// upper lines, waits 2000 ms as the form does, works, and leaves the lines
// idle. Results go to `out`, progress and errors (one line each) to `err`.
// Exit status: 0 done; 1 device or file error; 2 usage or bad input; 3 the
// pager's memory does not hold what was written or expected.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "app/options.h"
#include "commands/files.h"
#include "control/control.h"
#include "image/profile.h"

namespace pager {

// What the commands need of the world outside: the port chain, time, the
// terminal for a batch's questions.
class CommandWorld {
  public:
    virtual ~CommandWorld() = default;
    // Claims the port and builds the chain for pager `index` of a batch
    // (1-based; 0 outside a batch): "" or one line naming the problem.
    virtual std::string attach(unsigned index) = 0;
    // The exit status of the last attach that failed: 1 for a device, 2 for
    // a file refused before use (as the form's start refuses it).
    virtual int attach_status() { return 1; }
    // Lets the port and the pager's memory go after a pager, the lines idle;
    // false when something went wrong with a file or the port (memory file,
    // trace), already said on stderr.
    virtual bool detach() = 0;
    virtual void wait_ms(unsigned ms) = 0;
    virtual std::time_t now() = 0;
    // True when a batch can ask its questions on a terminal.
    virtual bool can_ask() = 0;
    // Asks on the terminal; the answer, or nothing at the terminal's end.
    virtual std::optional<std::string> ask(const std::string& question) = 0;
    // Progress may be drawn on `err` (it is a terminal).
    virtual bool err_is_terminal() = 0;
    // The bases detection probes: the standard three, or the port named.
    virtual std::span<const std::uint16_t> probe_bases() { return port_bases; }
};

int run_command(const Options& o, CommandWorld& world, std::FILE* out, std::FILE* err);

// The profile of an image, or nothing when word 12 holds no marker.
std::optional<Profile> profile_of_image(const Words& words);

// The image `program` writes: the words read, with the profile applied to
// the settings they hold as the form's F4 and editing would (when `valid`;
// otherwise to the start settings, as after a rejected F4), as F1 builds it.
Words program_image(const Words& read, bool valid, const Profile& p);

// One CSV field, quoted when it must be.
std::string csv_field(const std::string& text);

// read -o IMAGE checked before the port is touched: "" or the line that
// refuses it (a device, FIFO or folder at IMAGE, or no folder for it).
std::string check_output(const std::string& path);
// The files a command writes (-o, --trace, --log) are not the files it reads
// (image, profile, the back end's files) nor one another: "" or the line that refuses.
std::string check_distinct_files(const Options& o);

} // namespace pager
