// program's log: one CSV row per pager, appended to a file that gets its
// header when it is new. A log made by an earlier version keeps the columns
// its header names, in its order.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/problem.h"

namespace pager {

// What a row says of one pager; each column of the log takes one of these.
struct LogRow {
    std::time_t when = 0;
    unsigned index = 0;
    std::string address; // address A, or empty
    std::string result;  // "ok", "failed: ...", "stopped: ..."
    std::string backup;  // path of the backup made, or empty
    std::string adapter; // the adapter used
    std::string profile; // the profile's file name
};

// The header of a new log.
inline constexpr const char* log_header = "time,index,address_a,result,backup,adapter,profile";

class ProgramLog {
  public:
    // Opens the log for appending, the header written into an empty file. A
    // device, FIFO (whose open would wait for a reader) or folder is refused
    // unopened, and so is a file whose first line names none of the columns
    // (usage errors); a file that cannot be opened is a device error.
    static std::optional<Problem> open(const std::string& path, std::unique_ptr<ProgramLog>& out);
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // One row, on the disk before the next pager: whole or not at all (a row
    // cut short by a full disk is taken back). "" or the line of the failure.
    std::string add(const LogRow& row);
    // "" or the line of the failure.
    std::string close();

  private:
    ProgramLog(int fd, std::string path, std::vector<std::string> columns, bool newline_first)
        : fd_(fd), path_(std::move(path)), columns_(std::move(columns)),
          newline_first_(newline_first) {}
    int fd_;
    std::string path_;
    std::vector<std::string> columns_;
    // The file ends in a row cut short (by an older run): ours starts on a
    // line of its own.
    bool newline_first_;
};

// The names of a header line: its fields, the line's CR (of an editor's
// CRLF) left out.
std::vector<std::string> log_columns(const std::string& header);

// One CSV field, quoted when it must be.
std::string csv_field(const std::string& text);
// The time as ISO 8601 in UTC: 2025-12-22T08:30:00Z.
std::string iso_time(std::time_t t);

} // namespace pager
