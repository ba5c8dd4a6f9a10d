// program's CSV log as a file: the columns of a new log and of one begun
// earlier, what is refused as no log, and a row cut short by the file's end
// of room (here the file size limit, which cuts a write as a full disk does)
// taken back whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "commands/log.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

LogRow sample_row(unsigned index) {
    LogRow row;
    row.when = 1766392200; // 2025-12-22T08:30:00Z
    row.index = index;
    row.address = "1000008";
    row.result = "failed: a, b";
    row.backup = "/b/one.bin";
    row.adapter = "simulate";
    row.profile = "site.profile";
    return row;
}

// One run: the log opened, `rows` added, closed; "" or the first failure.
std::string log_run(const std::string& path, const std::vector<LogRow>& rows) {
    std::unique_ptr<ProgramLog> log;
    if (auto p = ProgramLog::open(path, log)) return p->line;
    for (const LogRow& r : rows)
        if (std::string e = log->add(r); !e.empty()) return e;
    return log->close();
}

TEST(ProgramLog, ANewLogNamesTheAdapterAndTheProfile) {
    TempDir d{"pagerprog-log"};
    const std::string path = d.path("new.csv");
    ASSERT_EQ(log_run(path, {sample_row(1)}), "");
    ASSERT_EQ(log_run(path, {sample_row(2)}), "");
    EXPECT_EQ(text_of(path), "time,index,address_a,result,backup,adapter,profile\n"
                             "2025-12-22T08:30:00Z,1,1000008,\"failed: a, b\",/b/one.bin,"
                             "simulate,site.profile\n"
                             "2025-12-22T08:30:00Z,2,1000008,\"failed: a, b\",/b/one.bin,"
                             "simulate,site.profile\n");
}

// A log begun by an earlier version (or rearranged in a spreadsheet) gets
// rows of its own header's columns, in its order; a column of no meaning here
// stays empty; a last row cut short by an old crash keeps its own line.
TEST(ProgramLog, ALogBegunEarlierKeepsItsHeadersColumns) {
    const struct {
        const char* name;
        std::string before;
        std::string row;
    } cases[] = {
        {"five columns", "time,index,address_a,result,backup\n",
         "2025-12-22T08:30:00Z,3,1000008,\"failed: a, b\",/b/one.bin\n"},
        {"reordered, with a column of its own and CRLF", "profile,index,notes,result\r\n",
         "site.profile,3,,\"failed: a, b\"\n"},
        {"a cut last row", "time,index,address_a,result,backup\n2025-12-21T00:00:00Z,1,10",
         "\n2025-12-22T08:30:00Z,3,1000008,\"failed: a, b\",/b/one.bin\n"},
        {"a header alone with no end of line", "index,result", "\n3,\"failed: a, b\"\n"},
    };
    TempDir d{"pagerprog-log"};
    for (const auto& c : cases) {
        const std::string path = d.path("old.csv");
        put(path, c.before);
        EXPECT_EQ(log_run(path, {sample_row(3)}), "") << c.name;
        EXPECT_EQ(text_of(path), c.before + c.row) << c.name;
    }
}

// A file whose first line names none of the columns is no log: appending
// rows to a profile or an image named by mistake would spoil it.
TEST(ProgramLog, AFileWithoutALogsHeaderIsRefusedUntouched) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a profile", "address_a = 1000000\ngreeting = SITE 7\n"},
        {"an image", std::string(512, '\xff')},
        {"an empty first line", "\ntime,index\n"},
        {"no end of line in the first 4096 bytes", "time," + std::string(5000, 'x')},
    };
    TempDir d{"pagerprog-log"};
    for (const auto& c : cases) {
        const std::string path = d.path("not-a-log");
        put(path, c.text);
        std::unique_ptr<ProgramLog> log;
        const auto refused = ProgramLog::open(path, log);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->status, ExitStatus::usage) << c.name;
        EXPECT_NE(refused->line.find("log " + path + " does not begin with a log's header"),
                  std::string::npos)
            << refused->line;
        EXPECT_FALSE(log) << c.name;
        EXPECT_EQ(text_of(path), c.text) << c.name;
    }
}

// In a child process (the limit and the ignored SIGXFSZ stay there): the log
// may grow to `room` bytes more than it holds; the run's line, or "".
std::string run_with_room(const std::string& path, off_t room, const std::vector<LogRow>& rows) {
    const std::string said = path + ".said";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        std::error_code ec;
        const auto size = fs::exists(path) ? fs::file_size(path, ec) : 0;
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old; // the soft limit only: it can be raised again
        limit.rlim_cur = rlim_t(size + std::uintmax_t(room));
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string line = log_run(path, rows);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::ofstream(said) << line;
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text_of(said);
}

// A row that does not fit is taken back whole: the log is as it was, the line
// names the log and what to do, and the next run's row is whole after the
// last one. A new log whose header does not fit is refused, left empty.
TEST(ProgramLog, ARowThatDoesNotFitIsTakenBack) {
    TempDir d{"pagerprog-log"};
    const std::string path = d.path("full.csv");
    ASSERT_EQ(log_run(path, {sample_row(1)}), "");
    const std::string before = text_of(path);

    const std::string cut = run_with_room(path, 20, {sample_row(2)});
    EXPECT_NE(cut.find("cannot add pager 2's row to log " + path + ": File too large"),
              std::string::npos)
        << cut;
    EXPECT_NE(cut.find("free space on its disk or name another file for --log"), std::string::npos)
        << cut;
    EXPECT_EQ(text_of(path), before);

    ASSERT_EQ(log_run(path, {sample_row(3)}), "");
    EXPECT_EQ(text_of(path), before + "2025-12-22T08:30:00Z,3,1000008,\"failed: a, b\",/b/one.bin,"
                                      "simulate,site.profile\n");

    const std::string fresh = d.path("fresh.csv");
    const std::string refused = run_with_room(fresh, 10, {sample_row(1)});
    EXPECT_NE(refused.find("cannot write the header of log " + fresh), std::string::npos)
        << refused;
    EXPECT_EQ(text_of(fresh), "");
}

TEST(ProgramLog, HeaderColumnsAreItsFields) {
    EXPECT_EQ(log_columns(log_header),
              (std::vector<std::string>{"time", "index", "address_a", "result", "backup", "adapter",
                                        "profile"}));
    EXPECT_EQ(log_columns("index,,result\r"), (std::vector<std::string>{"index", "", "result"}));
}

} // namespace
} // namespace pager::test
