// The program's shared file work and error idiom: whole writes that survive
// signals and short writes, the look at a name before a file is made there,
// the worse of two exit statuses, and the one error line.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"
#include "platform/hex.h"
#include "platform/problem.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

std::atomic<int> signals_seen{0};
void count_signal(int) {
    ++signals_seen;
}

// A pipe drained slowly, the writer interrupted by signals without
// SA_RESTART: every write comes back short or with EINTR, and the whole
// megabyte must still arrive in order.
TEST(WriteAll, SurvivesSignalsAndShortWritesOnAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction sa {
    }, old{};
    sa.sa_handler = count_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocked write is interrupted
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);

    std::vector<unsigned char> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    std::vector<unsigned char> got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        unsigned char buf[4096];
        for (;;) {
            ::usleep(200);
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
    });
    const pthread_t writer = ::pthread_self();
    std::thread signaler([&] {
        while (!done) {
            ::pthread_kill(writer, SIGUSR1);
            ::usleep(500);
        }
    });
    signals_seen = 0;
    const int result = write_all(fds[1], data.data(), data.size());
    done = true;
    signaler.join();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_GT(signals_seen.load(), 0) << "the write was never interrupted";
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes arrived as sent";
}

// At an offset (pwrite) the bytes land there and the rest of the file stays;
// a closed descriptor is its errno, also left in errno.
TEST(WriteAll, WritesAtAnOffsetAndReturnsTheErrorOfAFailure) {
    TempDir dir{"pagerprog-file-io"};
    const std::string path = dir.path("memory.bin");
    std::ofstream(path) << "AAAAAAAA";
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "xy", 2, 3), 0);
    ::close(fd);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "AAAxyAAA");

    errno = 0;
    EXPECT_EQ(write_all(fd, "z", 1), EBADF);
    EXPECT_EQ(errno, EBADF);
}

TEST(ExistsNotRegular, OnlyADeviceFifoOrFolderIsRefused) {
    TempDir dir{"pagerprog-file-io"};
    std::ofstream(dir.path("plain")) << "x";
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.path("folder").c_str(), dir.path("to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path("gone").c_str(), dir.path("dangling").c_str()), 0);
    const struct {
        const char* name;
        bool refused;
    } cases[] = {
        {"missing", false}, {"plain", false}, {"dangling", false}, // made like a missing file
        {"fifo", true},     {"folder", true}, {"to-folder", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exists_not_regular(dir.path(c.name)), c.refused) << c.name;
}

TEST(ExitStatuses, AMismatchOutweighsAndOtherwiseTheFirstFailureStands) {
    using S = ExitStatus;
    const struct {
        S so_far, now, worse;
    } cases[] = {
        {S::ok, S::ok, S::ok},
        {S::ok, S::device, S::device},
        {S::device, S::usage, S::device},
        {S::device, S::mismatch, S::mismatch},
        {S::mismatch, S::device, S::mismatch},
        {S::usage, S::ok, S::usage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(worse(c.so_far, c.now), c.worse) << int(c.so_far) << " then " << int(c.now);
    EXPECT_EQ(int(S::ok), 0);
    EXPECT_EQ(int(S::device), 1);
    EXPECT_EQ(int(S::usage), 2);
    EXPECT_EQ(int(S::mismatch), 3);
}

TEST(ErrorLine, OneLineWithItsControlCodesShown) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    write_error_line(f, "image file 'a\nb\033[2J' is 3 bytes");
    std::rewind(f);
    char buf[256] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "pagerprog: image file 'a\\x0ab\\x1b[2J' is 3 bytes\n");
}

TEST(Hex4, MemoryWordsAndUsbIds) {
    EXPECT_EQ(hex4(0x5AA5), "0x5AA5");
    EXPECT_EQ(hex4(0x1FFFF), "0xFFFF") << "sixteen bits only";
    EXPECT_EQ(hex4(0x0403, Hex::usb_id), "0403");
    EXPECT_EQ(hex4(0x6a0f, Hex::usb_id), "6a0f");
}

} // namespace
} // namespace pager::test
