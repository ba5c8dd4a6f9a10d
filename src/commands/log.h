// program's log: one CSV row per pager (time, index, address_a, result,
// backup), appended to a file that gets its header when it is new.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/problem.h"

namespace pager {

class ProgramLog {
  public:
    // Opens the log for appending, the header written into an empty file. A
    // device, FIFO (whose open would wait for a reader) or folder is refused
    // unopened (a usage error); a file that cannot be opened is a device error.
    static std::optional<Problem> open(const std::string& path, std::unique_ptr<ProgramLog>& out);
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // One row, on the disk before the next pager: "" or the line of the failure.
    std::string add(std::time_t when, unsigned index, const std::string& address,
                    const std::string& result, const std::string& backup);
    // "" or the line of the failure.
    std::string close();

  private:
    ProgramLog(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    std::string failed() const;
    std::FILE* file_;
    std::string path_;
};

// One CSV field, quoted when it must be.
std::string csv_field(const std::string& text);
// The time as ISO 8601 in UTC: 2025-12-22T08:30:00Z.
std::string iso_time(std::time_t t);

} // namespace pager
