/*
 * Merges exit statuses and prints error lines.
 */
#include "platform/problem.h"

#include "platform/parse.h"

namespace pager {

ExitStatus worse(ExitStatus so_far, ExitStatus now) {
    // device then usage stays device; device then mismatch becomes mismatch, which a later ok
    // leaves standing.
    if (so_far == ExitStatus::ok || now == ExitStatus::mismatch) return now;
    return so_far;
}

void write_error_line(std::FILE* err, const std::string& line) {
    std::fprintf(err, "pagerprog: %s\n", printable(line).c_str());
}

} // namespace pager
