// How a run ends when something goes wrong: its exit status, and the one
// line on stderr that names the problem and the fix.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pager {

enum class ExitStatus : int {
    ok = 0,
    device = 1,  // the adapter, the port or a file failed
    usage = 2,   // the command line or an input file is not what it must be
    mismatch = 3 // the pager's memory does not hold what was written or expected
};

// The worse of two statuses for a run that goes on after a failure: a
// mismatch is what the user must see, else the first failure stands.
ExitStatus worse(ExitStatus so_far, ExitStatus now);

// A refusal: the line that says it and the status it ends the run with.
struct Problem {
    std::string line;
    ExitStatus status = ExitStatus::device;
    // Lines said after it, of the same refusal (an input file's other bad lines).
    std::vector<std::string> more = {};
};

// "pagerprog: LINE" on `err`; the line through printable(), since a file or
// device name in it may hold control codes.
void write_error_line(std::FILE* err, const std::string& line);

} // namespace pager
