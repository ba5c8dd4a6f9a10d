#include "commands/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace pager {

std::optional<Problem> ProgramLog::open(const std::string& path, std::unique_ptr<ProgramLog>& out) {
    if (exists_not_regular(path))
        return Problem{"log " + path +
                           " exists and is not a regular file; name a new file or a plain one "
                           "for --log",
                       ExitStatus::usage};
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Problem p{"cannot open log " + path + ": " +
                  (fd < 0 ? std::strerror(errno) : "not a regular file") +
                  "; name a file the log can be written to"};
        if (fd >= 0) ::close(fd);
        return p;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (st.st_size == 0) std::fputs("time,index,address_a,result,backup\n", file);
    std::fflush(file);
    out.reset(new ProgramLog(file, path));
    return std::nullopt;
}

ProgramLog::~ProgramLog() {
    if (file_) std::fclose(file_);
}

std::string ProgramLog::failed() const {
    return "cannot write log " + path_ + ": " + std::strerror(errno);
}

std::string ProgramLog::add(std::time_t when, unsigned index, const std::string& address,
                            const std::string& result, const std::string& backup) {
    const std::string line = csv_field(iso_time(when)) + "," + std::to_string(index) + "," +
                             csv_field(address) + "," + csv_field(result) + "," +
                             csv_field(backup) + "\n";
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) return failed();
    return {};
}

std::string ProgramLog::close() {
    std::FILE* f = file_;
    file_ = nullptr;
    if (f && std::fclose(f) != 0) return failed();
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
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

} // namespace pager
