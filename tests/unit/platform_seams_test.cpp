// The platform layer's seams as the rest of the program relies on them, on
// every system the program is built for (Linux, and Windows under wine):
// UTF-8 names kept whole, a file's identity and links, the lock between two
// runs, positioned reads and writes, atomic replacement, new files never
// clobbering, the folder of the backups, path splitting, the calendar, and on
// Windows its device names and console events.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/program_end.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pager::test {
namespace {

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void put(const std::string& path, const std::string& bytes) {
    const int fd = open_file(path, OpenAs::create_private);
    ASSERT_GE(fd, 0) << path << ": " << errno;
    EXPECT_EQ(write_all(fd, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(close_file(fd), 0);
}

std::string get(const std::string& path) {
    const int fd = open_file(path, OpenAs::read);
    if (fd < 0) return "(no file)";
    std::string out;
    char buf[256];
    for (long n; (n = read_some(fd, buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close_file(fd);
    return out;
}

TEST(PlatformSeams, NamesAreUtf8ThroughEveryCall) {
    TempDir dir("pagerprog-seams");
    ASSERT_FALSE(dir.dir().empty());
    std::string name = join_path(dir.dir(), "été-Ж-─-XXXXXX");
    const int fd = create_temp(name);
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ(write_all(fd, "pager", 5), 0);
    EXPECT_EQ(close_file(fd), 0);
    EXPECT_TRUE(name_of(name).starts_with("été-Ж-─-")) << name;
    const std::string kept = join_path(dir.dir(), "été-Ж-─.bin");
    EXPECT_EQ(replace_file(name, kept), 0);
    // The name the system holds is the one given: listed back, and found
    // by the standard library from its UTF-8.
    Folder folder;
    bool making = true;
    ASSERT_EQ(folder.open_path(dir.dir(), making), 0);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"été-Ж-─.bin"});
    EXPECT_TRUE(std::filesystem::exists(fs_path(kept)));
    EXPECT_EQ(path_info(kept).kind, FileInfo::Kind::regular);
    EXPECT_EQ(path_info(kept).size, 5u);
    EXPECT_EQ(get(kept), "pager");
}

TEST(PlatformSeams, IdentityAndLinksTellTwoNamesOfOneFile) {
    TempDir dir("pagerprog-seams");
    const std::string a = join_path(dir.dir(), "memory.bin");
    const std::string b = join_path(dir.dir(), "hard-link.bin");
    const std::string c = join_path(dir.dir(), "other.bin");
    put(a, "aa");
    put(c, "aa");
    std::filesystem::create_hard_link(fs_path(a), fs_path(b));
    const FileInfo fa = path_info(a), fb = path_info(b), fc = path_info(c);
    EXPECT_EQ(fa.id, fb.id);
    EXPECT_NE(fa.id, fc.id);
    EXPECT_EQ(fa.links, 2u);
    EXPECT_EQ(fc.links, 1u);
    const int fd = open_file(b, OpenAs::read);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(descriptor_info(fd).id, fa.id);
    close_file(fd);
    EXPECT_EQ(path_info(join_path(dir.dir(), "missing")).kind, FileInfo::Kind::missing);
    EXPECT_EQ(path_info(join_path(dir.dir(), "missing")).error, 0);
    EXPECT_EQ(path_info(dir.dir()).kind, FileInfo::Kind::folder);
    EXPECT_TRUE(exists_not_regular(dir.dir()));
    EXPECT_FALSE(exists_not_regular(a));
}

TEST(PlatformSeams, ALockedFileIsSeenByASecondOpenAndStaysReadable) {
    TempDir dir("pagerprog-seams");
    const std::string path = join_path(dir.dir(), "memory.bin");
    put(path, std::string(512, '\xFF'));
    const int first = open_file(path, OpenAs::read_write);
    const int second = open_file(path, OpenAs::read_write);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(lock_file(first), 0);
    EXPECT_EQ(lock_file(second), EWOULDBLOCK);
    // The lock bars other runs, not the bytes: they are read and written
    // through either descriptor.
    EXPECT_EQ(write_all(second, "\x12\x34", 2, 10), 0);
    char got[2] = {};
    EXPECT_EQ(read_at(first, got, 2, 10), 2);
    EXPECT_EQ(std::string(got, 2), "\x12\x34");
    EXPECT_EQ(close_file(first), 0);
    EXPECT_EQ(lock_file(second), 0);
    EXPECT_EQ(close_file(second), 0);
}

TEST(PlatformSeams, PositionedWritesAppendsAndCuts) {
    TempDir dir("pagerprog-seams");
    const std::string path = join_path(dir.dir(), "f");
    put(path, "abcdef");
    int fd = open_file(path, OpenAs::read_write);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "xy", 2, 3), 0);
    char got[3] = {};
    EXPECT_EQ(read_at(fd, got, 3, 2), 3);
    EXPECT_EQ(std::string(got, 3), "cxy");
    EXPECT_EQ(read_at(fd, got, 3, 6), 0); // at the end
    EXPECT_EQ(sync_file(fd), 0);
    EXPECT_EQ(truncate_file(fd, 4), 0);
    EXPECT_EQ(descriptor_info(fd).size, 4u);
    close_file(fd);
    fd = open_file(path, OpenAs::append);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "\n", 1), 0); // at the end, whatever was read
    close_file(fd);
    EXPECT_EQ(get(path), "abcx\n");
    // New files never clobber, nor open what is missing.
    EXPECT_EQ(open_file(path, OpenAs::create_private), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(open_file(join_path(dir.dir(), "none"), OpenAs::read), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(remove_file(path), 0);
    EXPECT_EQ(remove_file(path), ENOENT);
}

TEST(PlatformSeams, ReplaceIsOneStepOverAnExistingFile) {
    TempDir dir("pagerprog-seams");
    const std::string target = join_path(dir.dir(), "image.bin");
    put(target, "old");
    std::string temp = join_path(dir.dir(), ".image.bin.XXXXXX");
    const int fd = create_temp(temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "new", 3), 0);
    EXPECT_EQ(close_file(fd), 0);
    EXPECT_EQ(replace_file(temp, target), 0);
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(path_info(temp).kind, FileInfo::Kind::missing);
    // Two temporary files of one pattern are two files.
    std::string t1 = join_path(dir.dir(), "t-XXXXXX"), t2 = t1;
    const int f1 = create_temp(t1), f2 = create_temp(t2);
    EXPECT_GE(f1, 0);
    EXPECT_GE(f2, 0);
    EXPECT_NE(t1, t2);
    close_file(f1);
    close_file(f2);
}

TEST(PlatformSeams, TheBackupsFolderIsMadeAndEnteredByName) {
    TempDir dir("pagerprog-seams");
    const std::string base = join_path(join_path(dir.dir(), "state"), "deeper");
    Folder top, app, backups;
    bool making = false;
    ASSERT_EQ(top.open_path(base, making), 0);
    ASSERT_EQ(app.enter(top, "pagerprog", making), 0);
    ASSERT_EQ(backups.enter(app, "backups", making), 0);
    EXPECT_EQ(backups.path(), join_path(join_path(base, "pagerprog"), "backups"));
    EXPECT_TRUE(backups.private_to_us());
    const int fd = backups.create_private("20270104-120000Z-A8.bin");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "w", 1), 0);
    close_file(fd);
    EXPECT_EQ(backups.create_private("20270104-120000Z-A8.bin"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(backups.names(), std::vector<std::string>{"20270104-120000Z-A8.bin"});
    const int in = backups.open_read("20270104-120000Z-A8.bin");
    ASSERT_GE(in, 0);
    close_file(in);
    backups.remove("20270104-120000Z-A8.bin");
    EXPECT_TRUE(backups.names().empty());
    // A file where the folder should be: no folder, said while entering.
    put(join_path(app.path(), "plain"), "x");
    Folder refused;
    EXPECT_EQ(refused.enter(app, "plain", making), ENOTDIR);
    EXPECT_FALSE(making);
    EXPECT_FALSE(refused.is_open());
}

TEST(PlatformSeams, PathsSplitAsTheSystemWritesThem) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"pager.bin", ".", "pager.bin"},
        {"/pager.bin", "/", "pager.bin"},
        {"dir/sub/pager.bin", "dir/sub", "pager.bin"},
#ifdef _WIN32
        {"C:\\Users\\u\\pager.bin", "C:\\Users\\u", "pager.bin"},
        {"C:\\pager.bin", "C:\\", "pager.bin"},
        {"dir\\sub/pager.bin", "dir\\sub", "pager.bin"},
        {"\\\\server\\share\\pager.bin", "\\\\server\\share\\", "pager.bin"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
        EXPECT_EQ(name_of(c.path), c.name) << c.path;
    }
#ifdef _WIN32
    EXPECT_EQ(join_path("C:\\Users\\u", "x.bin"), "C:\\Users\\u\\x.bin");
    EXPECT_EQ(join_path("C:\\", "x.bin"), "C:\\x.bin");
#else
    EXPECT_EQ(join_path("/home/u", "x.bin"), "/home/u/x.bin");
#endif
}

TEST(PlatformSeams, CalendarInUtc) {
    const std::tm t = utc_time(1767225600); // 2026-01-01 00:00:00 UTC
    EXPECT_EQ(t.tm_year, 126);
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 0);
}

#ifdef _WIN32
// CON, NUL, COM1 ... are devices in every folder, whatever follows a dot:
// never a regular file to read, write or replace.
TEST(PlatformSeams, WindowsDeviceNamesAreNoFiles) {
    TempDir dir("pagerprog-seams");
    for (const char* name : {"con", "CON.log", "nul", "nul.bin", "aux.txt", "com1.hex", "LPT9",
                             "conin$", "\\\\.\\pipe\\x"}) {
        const std::string path = name[0] == '\\' ? name : join_path(dir.dir(), name);
        EXPECT_EQ(path_info(path).kind, FileInfo::Kind::other) << name;
        EXPECT_TRUE(exists_not_regular(path)) << name;
    }
    for (const char* name : {"console.bin", "com10", "nullish.hex", "lpt.txt"})
        EXPECT_EQ(path_info(join_path(dir.dir(), name)).kind, FileInfo::Kind::missing) << name;
}

// The console's events as the handler takes them: Ctrl+C and Ctrl+Break end
// the run as signals do; the console closing counts as a lost terminal.
TEST(PlatformSeams, WindowsConsoleEventsEndTheRunAsSignals) {
    struct Case {
        unsigned long event;
        int signal;
        const char* name;
    };
    for (const Case& c :
         {Case{CTRL_C_EVENT, SIGINT, "Ctrl+C"}, Case{CTRL_BREAK_EVENT, SIGBREAK, "Ctrl+Break"},
          Case{CTRL_LOGOFF_EVENT, hangup_signal, "the console closing"}}) {
        clear_pending_signal();
        EXPECT_TRUE(console_event(c.event));
        EXPECT_EQ(pending_signal(), c.signal);
        EXPECT_EQ(signal_name(c.signal), c.name);
        try {
            poll_signals();
            ADD_FAILURE() << c.name << " did not end the run";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 128 + c.signal);
        }
    }
    clear_pending_signal();
    EXPECT_FALSE(console_event(99));
    EXPECT_EQ(pending_signal(), 0);
}

// Windows' own folders, and XDG_*_HOME over them when set to a folder.
TEST(PlatformSeams, WindowsFoldersOfTheConfigurationAndBackups) {
    _putenv_s("XDG_STATE_HOME", "");
    _putenv_s("XDG_CONFIG_HOME", "");
    EXPECT_EQ(state_home(), std::getenv("LOCALAPPDATA"));
    EXPECT_EQ(config_home(), std::getenv("APPDATA"));
    EXPECT_NE(state_home(), config_home());
    _putenv_s("XDG_STATE_HOME", "D:\\state");
    _putenv_s("XDG_CONFIG_HOME", "relative\\config");
    EXPECT_EQ(state_home(), "D:\\state");
    EXPECT_EQ(config_home(), std::getenv("APPDATA")); // a relative one names no folder
    _putenv_s("XDG_STATE_HOME", "");
    _putenv_s("XDG_CONFIG_HOME", "");
}
#endif

} // namespace
} // namespace pager::test
