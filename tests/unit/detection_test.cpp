// Adapter detection through a port that records every access: the exact order
// and width of the probes, which base wins, and the warning screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "control/control.h"
#include "link/link.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "support/scripted_console.h"

namespace pager {
namespace {

// How status bit 4 answers data bit 1: Adapter follows it, while the other two hold the bit at 1
// or 0 whatever is written.
enum class Loop { Adapter, StuckHigh, StuckLow };

// Parallel ports at some bases; each has a data register that echoes and a
// status register whose bit 4 behaves as `Loop` says. Other addresses: 0xFF.
class RecordingPorts final : public PortIO {
  public:
    // Keyed by the data register's address; the status register is taken to be the next address
    // up, so 0x378 also makes 0x379 answer.
    std::map<std::uint16_t, Loop> bases;
    std::map<std::uint16_t, std::uint8_t> data;
    std::string log;

    // A data register returns the last byte written, or 0 if there was none. For a status
    // register, 0x7F and 0x6F differ only in bit 4. With Adapter, data 0x55 has bit 1 clear and
    // reads 0x6F, while 0x57 has it set and reads 0x7F.
    std::uint8_t in(std::uint16_t a) override {
        std::uint8_t v = 0xFF;
        if (bases.count(a)) {
            v = data[a];
        } else if (bases.count(std::uint16_t(a - 1))) {
            // The subtraction is done in int, so the cast brings the result back to a 16-bit key;
            // address 0 wraps to 0xFFFF instead of becoming -1.
            Loop l = bases[std::uint16_t(a - 1)];
            bool high = l == Loop::StuckHigh || (l == Loop::Adapter && (data[a - 1] & 0x02));
            v = high ? 0x7F : 0x6F;
        }
        append('i', a, v);
        return v;
    }
    // Each write is logged, but only a write to a data register is kept. Writing 00 to a status
    // address therefore never changes what it reads back.
    void out(std::uint16_t a, std::uint8_t v) override {
        if (bases.count(a)) data[a] = v;
        append('o', a, v);
    }
    std::uint64_t now_us() override { return 0; }

  private:
    // An entry such as "o378=55 " ends in a space, so the expected strings can be joined by plain
    // concatenation. Even a four-digit address needs only 10 bytes with the terminator.
    void append(char kind, std::uint16_t a, std::uint8_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%03X=%02X ", kind, a, v);
        log += buf;
    }
};

// The preset: 16-bit writes of 0 at 0x378, 0x379 and 0x3BC.
const std::string preset = "o378=00 o379=00 o379=00 o37A=00 o3BC=00 o3BD=00 ";

// The echo test at a base with no port behind it.
std::string echo_fails(const char* b, const char* s) {
    // Both registers are written before either is read. The data address answers FF instead of 55,
    // so the probe leaves this base without trying the loopback.
    return std::string("o") + b + "=55 o" + s + "=00 i" + b + "=FF i" + s + "=FF ";
}

// Echo test passed, loopback read low then `second`.
std::string probed(const char* b, const char* s, const char* first, const char* second) {
    // After the echo test come two read-modify-writes of the data register: bit 1 cleared (55
    // stays 55), then set (55 becomes 57), with a status read after each. `first` appears twice
    // because the echo test's own status read also happens with bit 1 low.
    return std::string("o") + b + "=55 o" + s + "=00 i" + b + "=55 i" + s + "=" + first + " i" + b +
           "=55 o" + b + "=55 i" + s + "=" + first + " i" + b + "=55 o" + b + "=57 i" + s + "=" +
           second + " ";
}

// A `found` of 0 also means that port_detect is expected to leave by ProgramExit instead of
// returning.
struct DetectCase {
    const char* name;
    std::map<std::uint16_t, Loop> bases;
    std::string accesses;
    std::uint16_t found; // 0: none
};

class Detection : public ::testing::TestWithParam<DetectCase> {
  protected:
    void SetUp() override {
        reset_all();
        set_console(&keys);
    }
    // The recorder is a local of the test body and no longer exists here, so the global port
    // pointer must be cleared before anything else uses it.
    void TearDown() override {
        set_ports(nullptr);
        set_console(nullptr);
    }
    ScriptedConsole keys;
};

TEST_P(Detection, ProbesInOrderAndPicksTheFirstAdapter) {
    const DetectCase& c = GetParam();
    RecordingPorts p;
    p.bases = c.bases;
    set_ports(&p);
    bool ended = false;
    try {
        port_detect();
    } catch (const ProgramExit& e) {
        ended = true;
        EXPECT_EQ(e.status, 0);
    }
    // The whole log is compared, so an extra, missing or reordered access fails the case even when
    // the right base is found.
    EXPECT_EQ(p.log, c.accesses);
    EXPECT_EQ(ended, c.found == 0);
    EXPECT_EQ(lptdata, c.found);
}

// The expected log stops at the winning base: with adapters at 278 and 3BC, nothing after the
// preset touches 3BC. A loopback stuck high already reads 7F in the low phase, yet the high phase
// is still run before the next base. The names become test name suffixes, so they keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bases, Detection,
    ::testing::Values(
        DetectCase{"adapter_at_378",
                   {{0x378, Loop::Adapter}},
                   preset + probed("378", "379", "6F", "7F"),
                   0x378},
        DetectCase{"adapter_at_278_port_at_378",
                   {{0x378, Loop::StuckLow}, {0x278, Loop::Adapter}},
                   preset + probed("378", "379", "6F", "6F") + probed("278", "279", "6F", "7F"),
                   0x278},
        DetectCase{"adapter_at_3BC",
                   {{0x3BC, Loop::Adapter}},
                   preset + echo_fails("378", "379") + echo_fails("278", "279") +
                       probed("3BC", "3BD", "6F", "7F"),
                   0x3BC},
        DetectCase{"two_adapters_first_wins",
                   {{0x278, Loop::Adapter}, {0x3BC, Loop::Adapter}},
                   preset + echo_fails("378", "379") + probed("278", "279", "6F", "7F"),
                   0x278},
        DetectCase{"loopback_stuck_high",
                   {{0x378, Loop::StuckHigh}},
                   preset + probed("378", "379", "7F", "7F") + echo_fails("278", "279") +
                       echo_fails("3BC", "3BD"),
                   0},
        DetectCase{"loopback_stuck_low",
                   {{0x378, Loop::StuckLow}},
                   preset + probed("378", "379", "6F", "6F") + echo_fails("278", "279") +
                       echo_fails("3BC", "3BD"),
                   0},
        DetectCase{"no_port_at_all",
                   {},
                   preset + echo_fails("378", "379") + echo_fails("278", "279") +
                       echo_fails("3BC", "3BD"),
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Detection, FailedBaseKeeps57OnItsDataLines) {
    RecordingPorts p;
    p.bases = {{0x378, Loop::StuckLow}, {0x278, Loop::Adapter}};
    set_ports(&p);
    port_detect();
    // 57 is the loopback test's last write, 55 with bit 1 set. Detection moves on to the next base
    // without restoring the data lines.
    EXPECT_EQ(p.data[0x378], 0x57);
    EXPECT_EQ(p.data[0x278], 0x57);
}

TEST_F(Detection, StartUpBringsLinesLowInOrderThenClearsThePort) {
    RecordingPorts p;
    p.bases = {{0x3BC, Loop::Adapter}};
    set_ports(&p);
    // No keys are scripted, so pager_main is left through ScriptEnd; the accesses made before that
    // are what the test examines.
    try {
        pager_main();
    } catch (const ScriptEnd&) {
    }
    EXPECT_EQ(lptstat, 0x3BD);
    EXPECT_EQ(p.data[0x3BC], 0);
    // After the probe: lower CS, DI, SK, each a read-modify-write, then clear.
    const std::string tail = "i3BC=57 o3BC=53 i3BC=53 o3BC=52 i3BC=52 o3BC=52 o3BC=00 ";
    // From 57, the first write clears bit 2 (53) and the second bit 0 (52); the third finds its
    // bit already low, so 52 is written back unchanged. The final 00 drops the bits still set.
    // Joining the tail to the probe text demands that nothing comes between them, while later
    // accesses are allowed.
    ASSERT_NE(p.log.find(probed("3BC", "3BD", "6F", "7F") + tail), std::string::npos) << p.log;
}

TEST_F(Detection, WarningScreenWhenNoAdapter) {
    RecordingPorts p;
    set_ports(&p);
    // Row 5 lies between the two rows of stars and is not written by the warning, so text left
    // there shows whether the screen was cleared.
    screen().gotoxy(5, 5);
    cputs("old text");
    // Starts at -1 so that a port_detect that returned normally could not pass for an exit with
    // status 0.
    int status = -1;
    try {
        port_detect();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(keys.taken, 0u); // no key wait
    const std::string stars(60, '*');
    const Screen& s = screen();
    auto at = [&](int col, int row, std::size_t n) { return s.row_text(row).substr(col - 1, n); };
    // Reads one cell more than the 60 stars, so a longer line would fail.
    EXPECT_EQ(at(12, 4, 61), stars + " ");
    EXPECT_EQ(at(12, 6, 60), stars);
    EXPECT_EQ(at(10, 11, 8), "Warning:");
    EXPECT_EQ(at(10, 13, 62), "      Please connect the Quorvex and Computer parallel Port ! ");
    EXPECT_EQ(at(10, 15, 26), "      Please try again !!!");
    EXPECT_EQ(s.row_text(5), std::string(80, ' ')); // cleared first
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 23);
    // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            ASSERT_EQ(s.at(c, r).attr, 7);
}

// A fresh run starts from nothing the last detection left behind.
TEST_F(Detection, ResetForgetsTheLastProbe) {
    RecordingPorts p;
    p.bases = {{0x278, Loop::Adapter}};
    set_ports(&p);
    port_detect();
    // These values must be non-zero before the reset, or the zero checks after it would prove
    // nothing. `port` is 0x55 here although the data lines were left at 57.
    ASSERT_EQ(lptdata, 0x278);
    ASSERT_EQ(port, 0x55);
    ASSERT_NE(port2, 0);
    reset_all();
    EXPECT_EQ(port, 0);
    EXPECT_EQ(port1, 0);
    EXPECT_EQ(port2, 0);
    EXPECT_EQ(lptdata, 0);
    EXPECT_EQ(lptstat, 0);
}

} // namespace
} // namespace pager
