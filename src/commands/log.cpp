#include "commands/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/calendar.h"
#include "platform/file_io.h"

namespace pager {

namespace {

// A header longer than this is no header of a log.
constexpr std::size_t longest_header = 4096;

std::string value(const LogRow& row, const std::string& column) {
    if (column == "time") return iso_time(row.when);
    if (column == "index") return std::to_string(row.index);
    if (column == "address_a") return row.address;
    if (column == "result") return row.result;
    if (column == "backup") return row.backup;
    if (column == "adapter") return row.adapter;
    if (column == "profile") return row.profile;
    return {};
}

struct Appended {
    int error = 0;      // 0: the text is in the file, whole
    int undo_error = 0; // 0: a failed text left nothing behind
};

// `text` at the end of the file in one write, so that a reader (or a crash)
// sees the row whole or not at all. A write cut short (a full disk, a file
// size limit) goes on with the rest, which says why it fell short; if that
// fails, the file is cut back to its size before the text.
Appended append_whole(int fd, const std::string& text) {
    Appended a;
    const FileInfo st = descriptor_info(fd);
    if (st.error) {
        a.error = st.error;
        return a;
    }
    a.error = write_all(fd, text.data(), text.size());
    if (a.error == 0) return a;
    a.undo_error = truncate_file(fd, st.size);
    return a;
}

// The columns this program fills (those of a new log's header); a log's
// header may name others (an editor's own), which get empty fields.
bool known(const std::string& column) {
    static const std::vector<std::string> columns = log_columns(log_header);
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

} // namespace

std::vector<std::string> log_columns(const std::string& header) {
    std::string line = header;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = line.find(',', from);
        out.push_back(line.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

std::optional<Problem> ProgramLog::open(const std::string& path, std::unique_ptr<ProgramLog>& out) {
    if (exists_not_regular(path))
        return Problem{"log " + path +
                           " exists and is not a regular file; name a new file or a plain one "
                           "for --log",
                       ExitStatus::usage};
    // Read as well as appended to: an earlier log's header says its columns.
    int fd = open_file(path, OpenAs::append);
    FileInfo st;
    if (fd >= 0) st = descriptor_info(fd);
    if (fd < 0 || st.error || st.kind != FileInfo::Kind::regular) {
        Problem p{"cannot open log " + path + ": " +
                  (fd < 0 ? std::strerror(errno) : "not a regular file") +
                  "; name a file the log can be written to"};
        if (fd >= 0) close_file(fd);
        return p;
    }
    auto refuse = [&](Problem p) {
        close_file(fd);
        return p;
    };
    if (st.size == 0) {
        const Appended a = append_whole(fd, std::string(log_header) + "\n");
        if (a.error)
            return refuse({"cannot write the header of log " + path + ": " +
                           std::strerror(a.error) + "; free space on its disk or name another " +
                           "file for --log"});
        out.reset(new ProgramLog(fd, path, log_columns(log_header), false));
        return std::nullopt;
    }
    std::string head(std::min<std::size_t>(longest_header, std::size_t(st.size)), '\0');
    const long got = read_at(fd, head.data(), head.size(), 0);
    char last = '\n';
    if (got < 0 || read_at(fd, &last, 1, st.size - 1) != 1)
        return refuse({"cannot read log " + path + ": " + std::strerror(errno) +
                       "; name a file the log can be read and written in"});
    head.resize(std::size_t(got));
    const std::size_t nl = head.find('\n');
    const bool whole = nl != std::string::npos || head.size() == std::size_t(st.size);
    std::vector<std::string> columns = log_columns(head.substr(0, nl));
    bool any = false;
    for (const std::string& c : columns)
        any = any || known(c);
    if (!whole || !any)
        return refuse({"log " + path + " does not begin with a log's header (" + log_header +
                           "); name a new file for --log or a log that program made",
                       ExitStatus::usage});
    out.reset(new ProgramLog(fd, path, std::move(columns), last != '\n'));
    return std::nullopt;
}

ProgramLog::~ProgramLog() {
    if (fd_ >= 0) close_file(fd_);
}

std::string ProgramLog::add(const LogRow& row) {
    std::string line = newline_first_ ? "\n" : "";
    for (std::size_t i = 0; i < columns_.size(); ++i)
        line += (i ? "," : "") + csv_field(value(row, columns_[i]));
    line += '\n';
    const Appended a = append_whole(fd_, line);
    if (!a.error) {
        newline_first_ = false;
        return {};
    }
    const std::string why = "cannot add pager " + std::to_string(row.index) + "'s row to log " +
                            path_ + ": " + std::strerror(a.error);
    if (a.undo_error)
        return why + ", and the part written could not be taken back (" +
               std::strerror(a.undo_error) +
               "): delete the log's cut last line, and free space "
               "on its disk or name another file for --log";
    return why + " (the log is as it was); free space on its disk or name another file for --log";
}

std::string ProgramLog::close() {
    const int fd = fd_;
    fd_ = -1;
    if (const int err = fd >= 0 ? close_file(fd) : 0)
        return "cannot write log " + path_ + ": " + std::strerror(err);
    return {};
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string iso_time(std::time_t t) {
    const std::tm tm = utc_time(t);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

} // namespace pager
