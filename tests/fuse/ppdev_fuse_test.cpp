// The ppdev back end through real ioctl system calls: ppfuse serves emulated
// parport files (adapter on parport1 at 0x278, a bare port on parport0 at
// 0x378) and the parport tree with their bases.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/ppdev.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/control.h"
#include "fuse_server.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "ppdev/ppdev.h"

using namespace pager;
using pager::fuse_test::FuseServer;

namespace {

class PpdevFuse : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
        reset_all();
        clear_pending_signal();
    }
    void TearDown() override { set_ports(nullptr); }

    FuseServer& serve(std::vector<std::string> args = {}) {
        server.emplace(PPFUSE_BINARY, std::move(args));
        EXPECT_TRUE(server->mounted()) << "ppfuse did not mount";
        return *server;
    }
    // Both ports, as start-up opens them without --port.
    std::vector<Parport> both() {
        auto chosen = choose_parports(server->roots(), std::nullopt, port_bases);
        EXPECT_FALSE(chosen.error) << chosen.error->message;
        return chosen.value;
    }
    // The ports opened and claimed; nullptr (and a failure) if they are not.
    std::unique_ptr<PpdevPorts> open_ports(const std::vector<Parport>& ports,
                                           bool probing = false) {
        auto opened = PpdevPorts::open(ports, probing);
        EXPECT_FALSE(opened.error) << opened.error->message;
        return std::move(opened.value);
    }

    std::optional<FuseServer> server;
};

TEST_F(PpdevFuse, ListsThePortsWithTheirBases) {
    serve();
    auto ports = list_parports(server->roots());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].base, 0x378);
    EXPECT_EQ(ports[0].device, server->device(0));
    EXPECT_EQ(ports[1].base, 0x278);
    EXPECT_EQ(ports[1].number, 1);
}

TEST_F(PpdevFuse, RegistersAppearAtTheirIoAddresses) {
    serve();
    auto p_held = open_ports(both());
    ASSERT_TRUE(p_held);
    PpdevPorts& p = *p_held;
    EXPECT_EQ(server->state(1)["claimed"], "1");
    EXPECT_EQ(server->state(1)["excl"], "1");
    EXPECT_EQ(server->state(1)["dir"], "forward");

    p.out(0x278, 0x5A);
    EXPECT_EQ(p.in(0x278), 0x5A);
    EXPECT_EQ(server->state(1)["data"], "0x5A");
    EXPECT_EQ(server->state(0)["data"], "0x00") << "a write must reach its own port only";

    // The adapter loops data bit 1 to status bit 4; DO floats high.
    p.out(0x278, 0x00);
    EXPECT_EQ(p.in(0x279) & 0x30, 0x20);
    p.out(0x278, 0x02);
    EXPECT_EQ(p.in(0x279) & 0x30, 0x30);
    // The bare port at 0x378: inputs float high whatever the data lines do.
    p.out(0x378, 0x00);
    EXPECT_EQ(p.in(0x379), 0x7F);

    // Control: the four line bits go through the driver.
    p.out(0x27A, 0x05);
    EXPECT_EQ(p.in(0x27A), 0x05);

    // Status is read-only; addresses of no port read 0xFF and take nothing.
    auto before = server->state(1)["accesses"];
    p.out(0x279, 0x00);
    p.out(0x3BC, 0x55);
    p.out(0x27B, 0x55);
    EXPECT_EQ(server->state(1)["accesses"], before);
    EXPECT_EQ(p.in(0x3BC), 0xFF);
    EXPECT_EQ(p.in(0x27B), 0xFF);
    EXPECT_EQ(p.in(0x277), 0xFF);
    EXPECT_EQ(server->state(1)["data"], "0x02");
    EXPECT_TRUE(p.fault().empty());
}

TEST_F(PpdevFuse, DetectionFindsTheAdapterAt0x278BehindAPortAt0x378) {
    serve();
    auto p_held = open_ports(both());
    ASSERT_TRUE(p_held);
    PpdevPorts& p = *p_held;
    set_ports(&p);
    port_detect();
    EXPECT_EQ(lptdata, 0x278);
    // 0x378 passed the echo test and failed the loopback: left at 0x57.
    EXPECT_EQ(server->state(0)["data"], "0x57");
    EXPECT_EQ(server->state(1)["data"], "0x57");
    EXPECT_EQ(port1, 0);
    EXPECT_NE(port2, 0);
}

TEST_F(PpdevFuse, ANamedPortAloneIsOpenedAndProbed) {
    serve({"--adapter=0"}); // the adapter on the port at 0x378 this time
    for (std::string named : {std::string("0x278"), std::string("parport1")}) {
        reset_all();
        auto chosen = choose_parports(server->roots(), named, port_bases);
        ASSERT_FALSE(chosen.error) << named;
        ASSERT_EQ(chosen.value.size(), 1u) << named;
        auto held = open_ports(chosen.value);
        ASSERT_TRUE(held);
        PpdevPorts& p = *held;
        const std::vector<std::uint16_t> named_base = p.bases();
        set_ports(&p);
        // The adapter sits on the port not named: detection must not find
        // it, though 0x378 is one of the standard bases.
        EXPECT_THROW(port_detect(named_base), ProgramExit) << named;
        set_ports(nullptr);
    }
    EXPECT_EQ(server->state(0)["opens"], "0");
    EXPECT_EQ(server->state(1)["opens"], "2");
}

// The words n of a 512-byte memory file.
std::vector<std::uint16_t> file_words(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::uint16_t> w;
    unsigned char b[2];
    while (f.read(reinterpret_cast<char*>(b), 2))
        w.push_back(std::uint16_t(b[0] | b[1] << 8));
    return w;
}

TEST_F(PpdevFuse, WholeMemoryWriteReadBackAndReadThroughIoctls) {
    char tmpl[] = "/tmp/ppmem.XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    const std::string file = tmpl;
    std::vector<unsigned char> blank(512, 0xFF);
    ASSERT_EQ(write(fd, blank.data(), blank.size()), 512);
    close(fd);
    // A fast part (0.5 ms a write cycle) keeps the run short; each ready
    // poll still sees the memory busy for some twenty ioctl round trips.
    serve({"--memory=" + file, "--write-cycle-us=500"});

    auto p_held = open_ports(both());
    ASSERT_TRUE(p_held);
    PpdevPorts& p = *p_held;
    set_ports(&p);
    port_detect();
    ASSERT_EQ(lptdata, 0x278);
    lptstat = 0x279;
    clear_port();

    // Every bit both ways, runs of equal bits, and the address in the data.
    for (unsigned n = 0; n < hw::words; ++n)
        eeprom[n] = n % 5 == 0 ? 0xFFFF : n % 5 == 1 ? 0x0000 : std::uint16_t(n * 0x0101 ^ 0xA5C3);
    std::memcpy(welcome.data(), "Through ioctl !!", 16);
    raise_upper_lines();
    eepwr();
    checkwrite();
    const auto written = eeprom;
    EXPECT_EQ(written[224], 0x6854u); // "Th", the even character low
    EXPECT_EQ(written[232], 0x5AA5u);
    std::vector<std::uint16_t> in_memory = file_words(file);
    ASSERT_EQ(in_memory.size(), 256u);
    for (unsigned n = 0; n < hw::words; ++n) {
        ASSERT_EQ(in_memory[n], written[n]) << "memory word " << n;
        ASSERT_EQ(write_check[n], written[n]) << "read back word " << n;
    }

    eeprom.fill(0xDEAD0000u);
    eeprd();
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(eeprom[n], written[n]) << "read word " << n;
    lower_upper_lines();
    clear_port();
    EXPECT_TRUE(p.fault().empty()) << p.fault();
    EXPECT_EQ(server->state(1)["data"], "0x00");
    server.reset();
    unlink(file.c_str());
}

TEST_F(PpdevFuse, ASecondExclusiveClaimIsRefused) {
    serve();
    auto first_held = open_ports(both());
    ASSERT_TRUE(first_held);
    PpdevPorts& first = *first_held;
    {
        auto chosen = choose_parports(server->roots(), server->device(1), port_bases);
        ASSERT_FALSE(chosen.error);
        auto second = PpdevPorts::open(chosen.value);
        EXPECT_FALSE(second.value) << "the second claim went through";
        ASSERT_TRUE(second.error);
        EXPECT_EQ(second.error->message,
                  server->device(1) +
                      " is busy: another driver or program has the port (the printer "
                      "driver lp, a print spooler, another pagerprog); stop it, or "
                      "unload lp with 'sudo rmmod lp'");
    }
    EXPECT_EQ(server->state(1)["refused"], "1");
    // The holder keeps the port and its lines.
    first.out(0x278, 0x33);
    EXPECT_EQ(first.in(0x278), 0x33);
    EXPECT_TRUE(first.fault().empty());
}

TEST_F(PpdevFuse, AFailedOpenLetsGoOfThePortsAlreadyClaimed) {
    serve({"--deny=1"});
    {
        auto p = PpdevPorts::open(both());
        EXPECT_FALSE(p.value) << "opened a port that refuses its opener";
        ASSERT_TRUE(p.error);
        EXPECT_EQ(p.error->message, server->device(1) +
                                        ": permission denied: add yourself to group lp ('sudo "
                                        "usermod -aG lp $USER', then log in again)");
    }
    auto s0 = server->state(0);
    EXPECT_EQ(s0["claims"], "1");
    EXPECT_EQ(s0["releases"], "1");
    EXPECT_EQ(s0["open"], "0");
}

// Probing on its own passes over a port that is busy or denied and keeps
// the reason; the same ports opened as named ones fail.
TEST_F(PpdevFuse, ProbingPassesOverABusyOrDeniedPort) {
    const std::string busy = " is busy: another driver or program has the port (the printer "
                             "driver lp, a print spooler, another pagerprog); stop it, or "
                             "unload lp with 'sudo rmmod lp'";
    const std::string denied = ": permission denied: add yourself to group lp ('sudo usermod "
                               "-aG lp $USER', then log in again)";
    struct Case {
        const char* option;
        int unusable;
        std::uint16_t kept, passed;
        std::string reason;
    } const cases[] = {
        {"--busy=0", 0, 0x278, 0x378, busy},
        {"--deny=1", 1, 0x378, 0x278, denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        serve({c.option});
        {
            auto held = open_ports(both(), true);
            ASSERT_TRUE(held);
            PpdevPorts& probing = *held;
            EXPECT_EQ(probing.bases(), std::vector<std::uint16_t>{c.kept});
            char base[8];
            std::snprintf(base, sizeof base, "0x%X", c.passed);
            EXPECT_EQ(probing.passed_over(),
                      std::vector<std::string>{"passed over " + std::string(base) +
                                               " when probing: " + server->device(c.unusable) +
                                               c.reason});
            EXPECT_EQ(probing.in(c.passed), 0xFF) << "a port passed over reads as none";
        }
        EXPECT_TRUE(PpdevPorts::open(both()).error) << "a named port must work";
        server.reset();
    }
}

TEST_F(PpdevFuse, EndingSetsTheDataLinesLowAndReleases) {
    serve();
    {
        auto p_held = open_ports(both());
        ASSERT_TRUE(p_held);
        PpdevPorts& p = *p_held;
        p.out(0x378, 0xA5);
        p.out(0x278, 0xFF);
    }
    for (int n : {0, 1}) {
        auto s = server->state(n);
        EXPECT_EQ(s["data"], "0x00") << n;
        EXPECT_EQ(s["claimed"], "0") << n;
        EXPECT_EQ(s["releases"], "1") << n;
        EXPECT_EQ(s["closed_claimed"], "0") << n << ": closed without PPRELEASE";
        EXPECT_EQ(s["open"], "0") << n;
    }
}

TEST_F(PpdevFuse, ACrashStillSetsTheDataLinesLowAndReleases) {
    serve();
    auto ports = both();
    pid_t child = fork();
    if (child == 0) {
        auto held = PpdevPorts::open(ports).value;
        if (!held) _exit(1);
        PpdevPorts& p = *held;
        install_signal_handlers();
        p.out(0x278, 0xF7);
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto s = server->state(1);
    EXPECT_EQ(s["data"], "0x00");
    EXPECT_EQ(s["releases"], "1");
    EXPECT_EQ(s["closed_claimed"], "0");
}

TEST_F(PpdevFuse, APortLostDuringTheRunReadsHighAndIsReported) {
    serve();
    auto p_held = open_ports(both());
    ASSERT_TRUE(p_held);
    PpdevPorts& p = *p_held;
    p.out(0x278, 0x55);
    ASSERT_EQ(p.in(0x278), 0x55);
    server->stop(SIGKILL); // the driver goes away under the open port
    EXPECT_EQ(p.in(0x278), 0xFF);
    EXPECT_EQ(p.in(0x279), 0xFF);
    EXPECT_NE(p.fault().find(server->device(1) +
                             ": the port stopped answering during the run (data read: "),
              std::string::npos)
        << p.fault();
    p.release(); // must not hang or throw on a dead device
}

} // namespace
