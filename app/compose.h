// The one place the program is put together: the list of back ends (one row
// each, src/backend/backend.h) and the chain a run drives, built from the
// options. main() builds the chain before the screen starts, installs it,
// runs, and finishes it. Besides the chain's ports and bus, two globals
// steer a run: `transfer_progress` (the commands' progress line) and
// `keep_copy` (the form's backups of its whole reads, F1's before its first
// word), each set by the one who owns that work before the run starts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "backend/backend.h"
#include "control/control.h"
#include "platform/problem.h"

namespace pager {

// The back end the options chose, then the bus trace they name, into
// `chain`, for pager `pager` of a batch (1-based; 0 outside a batch). On a
// failure nothing is left behind (a memory file created by this run goes
// when the chain does).
std::optional<Problem> build_chain(const Options& opt, Chain& chain, unsigned pager = 0);

// What detection found, on the form's start and on each command's: the
// adapter, with `chain` holding it (lptdata set), or why not.
struct Detection {
    bool found = false;
    // Nothing found, or several programmers: the lines saying so (several:
    // status usage, one line each with the option that picks one); or an
    // adapter found by the search that would not open. Unset when no
    // adapter answered and no search was run (the caller's own line).
    std::optional<Problem> problem;
    // The form shows the warning screen for it (no adapter answered, or
    // several found), rather than ending before the screen.
    bool warning = false;
    // Adapters seen but not counted, each with the way to use it.
    std::vector<std::string> notes;
};

// Detection on `chain` (nullptr: its build failed with `failed`, which a
// run with no adapter named takes as no parallel port to try). With no
// adapter named and none answering, the USB programmers the rows find: the
// one found replaces the chain (the ports' chain finished first: released,
// its lines said), and is installed.
Detection detect(const Options& opt, std::unique_ptr<Chain>& chain,
                 const std::optional<Problem>& failed, unsigned pager = 0);

// After the form: finish_run with how the form ended.
int finish_run(Chain& chain, const FormEnd& end);

// For the commands: "" or the line refusing the back end's settings for the
// batch the options ask for.
std::string check_batch(const Options& opt);
// The back end's own files the commands keep apart from theirs, the files of
// a batch's pagers among them.
std::vector<BackEndFile> back_end_files(const Options& opt);

} // namespace pager
