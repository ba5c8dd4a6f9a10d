// The memory file of --simulate=FILE: created blank, refused (and left as it
// was) when it is not a 512-byte plain file we may write, written through at
// once, and holding every completed word when the program is killed.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bus_log.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/link.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"
#include "sim/sim_adapter.h"

namespace pager::test {
namespace {

// Returns an empty vector for a file that can't be opened, the same as for an empty one, so
// callers compare size or content to tell that something was read.
std::vector<unsigned char> slurp(const std::string& path) {
    std::vector<unsigned char> out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    unsigned char buf[4096];
    ssize_t n;
    // Goes on until read gives 0 at the end or -1 on an error; a file longer than the buffer
    // arrives in several pieces.
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + n);
    ::close(fd);
    return out;
}

// Returns void because gtest's ASSERT macros can only leave a void function. The mode counts only
// when the file is new, and not for this descriptor: with 0444 the write below still works and
// later opens for writing are barred.
void spit(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// Low byte first: word 1 of a file whose bytes 2 and 3 are 0x0E and 0x15 is 0x150E.
std::uint16_t word_in(const std::vector<unsigned char>& file, unsigned n) {
    return std::uint16_t(file[2 * n] | file[2 * n + 1] << 8);
}

class MemoryFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "pagerprog-memfile.XXXXXX";
        // mkdtemp replaces the X's inside tmpl itself, so dir may be taken from it only
        // afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The adapters are locals of the test bodies and gone by now; the global port must not go
        // on pointing at them.
        set_ports(nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
};

TEST_F(MemoryFileTest, AMissingFileIsCreatedBlankAndPrivate) {
    const std::string path = dir + "/pager.mem";
    std::string error;
    auto f = MemoryFile::open(path, error);
    ASSERT_TRUE(f) << error;
    EXPECT_TRUE(f->created());
    EXPECT_EQ(slurp(path), std::vector<unsigned char>(512, 0xFF));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "it will hold the pager's password word";
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(f->bytes()[i], 0xFF);
}

TEST_F(MemoryFileTest, AnExistingFileIsUsedAsItIsAndWrittenThroughAtOnce) {
    const std::string path = dir + "/pager.mem";
    std::vector<unsigned char> content(512);
    for (std::size_t i = 0; i < 512; ++i)
        content[i] = std::uint8_t(i * 7);
    spit(path, content);
    std::string error;
    auto f = MemoryFile::open(path, error);
    ASSERT_TRUE(f) << error;
    EXPECT_FALSE(f->created());

    // f is declared before the memory and the adapter, so it outlives both: the memory works on
    // its bytes and reports to it as the sink.
    Eeprom93C66 mem(f->bytes(), {}, 0);
    mem.set_sink(f.get());
    EXPECT_EQ(mem.word(1), std::uint16_t(content[2] | content[3] << 8));
    SimAdapter sim({}, &mem);
    use_port(sim);
    // Each word differs from its neighbours and from the old content, so a word left out or put in
    // the wrong place shows.
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = 0xA000 + j;
    eepwr();
    // Still open: every word is in the file already.
    std::vector<unsigned char> now = slurp(path);
    ASSERT_EQ(now.size(), 512u);
    // Only the first 224 words are held to the pattern. Further up eepwr stores values of its own:
    // word 232 was set to 0xA0E8 above, yet bytes 464 and 465 must read 0xA5 and 0x5A, the word
    // 0x5AA5.
    for (unsigned j = 0; j < 224; ++j)
        ASSERT_EQ(word_in(now, j), 0xA000 + j) << j;
    EXPECT_EQ(now[2 * 232], 0xA5);
    EXPECT_EQ(now[2 * 232 + 1], 0x5A);
}

TEST_F(MemoryFileTest, RefusedFilesAreLeftUntouched) {
    struct Case {
        std::string name;
        std::size_t size; // content written first
    };
    // One byte to either side of 512 catches a loose comparison, and 1024 a check that accepts
    // multiples of the size.
    for (const Case& c :
         {Case{"empty", 0}, Case{"one_short", 511}, Case{"one_long", 513}, Case{"double", 1024}}) {
        const std::string path = dir + "/" + c.name;
        std::vector<unsigned char> content(c.size, 0x42);
        spit(path, content);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string error;
        EXPECT_FALSE(MemoryFile::open(path, error)) << c.name;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("512"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(slurp(path), content) << c.name;
        // Equal content alone would not show a rewrite with the same bytes; the modification time
        // does.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST_F(MemoryFileTest, PathsThatCannotBeAMemoryFileAreRefused) {
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0755), 0);
    // Opening a FIFO can block until somebody takes the other end. Nobody does here, so the
    // refusal has to come without waiting.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    for (const std::string& path :
         {dir + "/folder", dir + "/fifo", dir + "/no-such-folder/pager.mem"}) {
        std::string error;
        EXPECT_FALSE(MemoryFile::open(path, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // The refusal must not have made the missing parent folder on the way.
    EXPECT_NE(::access((dir + "/no-such-folder").c_str(), F_OK), 0);

    if (::geteuid() != 0) { // root may write any file
        const std::string ro = dir + "/read-only.mem";
        spit(ro, std::vector<unsigned char>(512, 0x11), 0444);
        std::string error;
        EXPECT_FALSE(MemoryFile::open(ro, error));
        EXPECT_NE(error.find("for writing"), std::string::npos) << error;
        EXPECT_EQ(slurp(ro), std::vector<unsigned char>(512, 0x11));
    }
}

// Both opens come from this one process, so the claim has to hold between two open handles and not
// just between two processes. Destroying the first gives it up.
TEST_F(MemoryFileTest, OneRunAtATime) {
    const std::string path = dir + "/pager.mem";
    std::string error;
    auto first = MemoryFile::open(path, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(MemoryFile::open(path, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(MemoryFile::open(path, error)) << error;
}

// Passes accesses on; each time the memory reports a word done it tells the
// parent and waits for leave to go on, so the parent decides how far the
// write gets before the kill.
class Reporting final : public PortTap {
  public:
    // Borrows both descriptors and closes neither; the child's end does that.
    Reporting(PortIO& inner, int report, int leave)
        : PortTap(inner), report_(report), leave_(leave) {}
    std::uint8_t in(std::uint16_t a) override {
        std::uint8_t v = inner_.in(a);
        // Status register, chip selected and DO high: the memory is ready again after a write
        // cycle. Busy polls pass straight through. The read blocks until the parent sends a byte,
        // and returns 0 once the parent's end is closed, which ends the child.
        if (a == 0x379 && (data_ & line::CS) && (v & status::DO)) {
            char c = 1;
            if (::write(report_, &c, 1) != 1 || ::read(leave_, &c, 1) != 1) _exit(3);
        }
        return v;
    }
    void out(std::uint16_t a, std::uint8_t v) override {
        // Keeps the last data byte, because the status register alone does not tell whether CS is
        // up.
        if (a == 0x378) data_ = v;
        inner_.out(a, v);
    }

  private:
    int report_, leave_;
    std::uint8_t data_ = 0;
};

TEST_F(MemoryFileTest, KilledInTheMiddleOfAWholeMemoryWriteLosesNoCompletedWord) {
    const std::string path = dir + "/pager.mem";
    // pipefd carries one byte per finished word to the parent, leave one byte per permission back.
    // Each side closes the ends it doesn't use, or end of file would never be seen.
    int pipefd[2], leave[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    ASSERT_EQ(::pipe(leave), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipefd[0]);
        ::close(leave[1]);
        std::string error;
        auto f = MemoryFile::open(path, error);
        // _exit rather than return: going back into gtest would run TearDown in the child and
        // delete the directory the parent still needs.
        if (!f) _exit(2);
        Eeprom93C66 mem(f->bytes());
        mem.set_sink(f.get());
        SimAdapter sim({}, &mem);
        Reporting port(sim, pipefd[1], leave[0]);
        use_port(port);
        for (unsigned j = 0; j < hw::words; ++j)
            eeprom[j] = 0x1000 + j;
        eepwr();
        _exit(0); // finished before the kill: the parent fails the test
    }
    ::close(pipefd[1]);
    ::close(leave[0]);
    auto let_go = [&](int words) {
        for (int i = 0; i < words; ++i)
            ASSERT_EQ(::write(leave[1], "g", 1), 1);
    };
    let_go(40);
    std::size_t confirmed = 0;
    while (confirmed < 40) {
        // Ten seconds without a report fails the test instead of hanging it.
        pollfd p{pipefd[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the child stalled";
        char buf[64];
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << "the child ended early";
        // One read may fetch several reports at once; each byte stands for one word.
        confirmed += std::size_t(n);
    }
    // Twenty more words may go while the kill is on its way: it lands
    // somewhere among them, mid-cycle or not.
    let_go(20);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ::close(leave[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // kill also succeeds on a child that has exited but was not waited for, so only the wait
    // status proves that the signal ended it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Confirmations sent before the kill and not read yet.
    char buf[256];
    ssize_t n;
    // Ends because the child is dead and the parent closed its own write end; with that still
    // open, read would block for good.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        confirmed += std::size_t(n);
    ::close(pipefd[0]);

    std::vector<unsigned char> file = slurp(path);
    ASSERT_EQ(file.size(), 512u);
    // Counts the unbroken run of new words from 0; words are expected in ascending order.
    unsigned done = 0;
    while (done < hw::words && word_in(file, done) == 0x1000 + done)
        ++done;
    ASSERT_GE(done, 40u);
    // 40 + 20 = 60 permissions let 60 words pass; the 61st can be stored and reported, and then
    // waits.
    ASSERT_LE(done, 61u) << "killed in the middle";
    // Every word the memory reported done is there; at most one more whose
    // cycle ended just before the kill.
    EXPECT_GE(done, confirmed);
    EXPECT_LE(done, confirmed + 1);
    // The rest must still be blank as created, so a word cut off in its cycle leaves no
    // half-written value.
    for (unsigned j = done; j < hw::words; ++j)
        ASSERT_EQ(word_in(file, j), 0xFFFF) << "word " << j;
}

} // namespace
} // namespace pager::test
