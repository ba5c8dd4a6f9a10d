// A signal in the middle of a whole-memory transfer stops it safely: the word
// in flight finishes, a write sends EWDS, every line goes low, and the run
// ends with 128 + signal and one line saying how far the transfer got. The
// bus trace of the run decodes (sigrok) to exactly the instructions that went
// out. A second signal ends the run at once. The signal is the handler's own
// effect (a hang-up noted), so no handler of this test process is changed.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "hw/hardware.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/trace.h"
#include "sim/eeprom93c66.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

// Notes `signals` hang-ups, one per access, once `after` accesses have passed
// since the operation raised the upper lines.
class HangUpAfter final : public PortIO {
  public:
    HangUpAfter(PortIO& inner, std::uint64_t after, int signals)
        : inner_(inner), left_(after), signals_(signals) {}
    std::uint8_t in(std::uint16_t a) override {
        tick();
        return inner_.in(a);
    }
    void out(std::uint16_t a, std::uint8_t v) override {
        if (a == 0x378 && (v & line::UPPER) == line::UPPER) armed_ = true;
        tick();
        inner_.out(a, v);
    }
    std::uint64_t now_us() override { return inner_.now_us(); }

  private:
    void tick() {
        if (!armed_ || signals_ == 0) return;
        if (left_ > 0) {
            --left_;
            return;
        }
        note_hangup();
        --signals_;
    }
    PortIO& inner_;
    std::uint64_t left_;
    int signals_;
    bool armed_ = false;
};

std::string decode(const std::string& vcd, int& status) {
    std::string cmd = "sigrok-cli -i '" + vcd +
                      "' -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx"
                      " -A microwire=warnings,eeprom93xx 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    status = ::pclose(p);
    return out;
}

// The instructions of a decoded trace, in order; anything else is a failure.
std::vector<std::string> instructions(const std::string& decoded) {
    std::vector<std::string> ops;
    std::istringstream s(decoded);
    for (std::string l; std::getline(s, l);) {
        if (l.rfind("eeprom93xx-1: Address: ", 0) == 0 || l.rfind("eeprom93xx-1: Data: ", 0) == 0)
            continue;
        EXPECT_EQ(l.rfind("eeprom93xx-1: ", 0), 0u) << l;
        ops.push_back(l.substr(14));
    }
    return ops;
}

struct StopCase {
    const char* name;
    int fkey;            // scan::F1 or scan::F4
    std::uint64_t after; // accesses into the operation
    int signals;
};

class SafeStop : public ::testing::TestWithParam<StopCase> {
  protected:
    void SetUp() override {
        dir = test::make_temp_dir(::testing::TempDir() + "pagerprog-stop.XXXXXX");
        ASSERT_FALSE(dir.empty());
        reset_all();
        clear_pending_signal();
    }
    void TearDown() override {
        set_ports(nullptr);
        set_console(nullptr);
        clear_pending_signal();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // A complete F1 of the default form on `mem`.
    static void write_all(Eeprom93C66& mem) {
        reset_all();
        SimAdapter a({}, &mem);
        ScriptedConsole k;
        k.fkey(scan::F1).keys({13});
        set_console(&k);
        set_ports(&a);
        run_until_end([] { pager_main(); });
        set_ports(nullptr);
        set_console(nullptr);
        reset_all();
    }
    std::string dir;
};

TEST_P(SafeStop, FinishesTheWordDisablesWritesLeavesTheLinesIdleAndSaysHowFar) {
    const StopCase c = GetParam();
#ifdef _WIN32
    GTEST_SKIP() << "the trace is decoded by sigrok-cli, a Linux tool here";
#endif
    int status = std::system("command -v sigrok-cli >/dev/null");
    ASSERT_EQ(status, 0) << "sigrok-cli is missing: apt-get install -y sigrok-cli";
    Eeprom93C66 reference;
    write_all(reference);

    Eeprom93C66 mem;
    if (c.fkey == scan::F4) write_all(mem);
    const std::string vcd = dir + "/bus.vcd";
    std::string error;
    auto trace = VcdTrace::open(vcd, error);
    ASSERT_TRUE(trace) << error;
    SimAdapter sim({}, &mem);
    trace->attach(sim, {[] { return std::uint16_t(0x378); }, [&sim] { return sim.line_do(); }});
    HangUpAfter port(*trace, c.after, c.signals);
    ScriptedConsole keys;
    keys.fkey(c.fkey).keys({13});
    set_console(&keys);
    set_ports(&port);
    RunEnd end = run_until_end([] { pager_main(); });
    set_ports(nullptr);
    set_console(nullptr);
    ASSERT_TRUE(trace->close(error)) << error;

    ASSERT_TRUE(end.exit_status) << "the run went on";
    EXPECT_EQ(*end.exit_status, 128 + hangup_signal);
    unsigned k = 0; // words of the memory as a complete write leaves them
    while (k < hw::words && mem.word(k) == reference.word(k))
        ++k;
    std::string out = decode(vcd, status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> ops = instructions(out);

    if (c.signals > 1) { // at once: no further instruction, no EWDS
        EXPECT_NE(end.message.find("second signal"), std::string::npos) << end.message;
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), "Write enable");
        EXPECT_NE(ops.back(), "Write disable");
        for (unsigned n = k + 1; n < hw::words; ++n)
            EXPECT_EQ(mem.word(n), 0xFFFF) << "word " << n;
        return;
    }
    EXPECT_EQ(sim.data(), 0) << "every line idle";
    EXPECT_FALSE(mem.write_enabled()) << "the pager left write-enabled";
    EXPECT_FALSE(mem.busy());
    std::vector<std::string> want;
    if (c.fkey == scan::F1) {
        EXPECT_GT(k, 5u) << "stopped before the transfer";
        EXPECT_LT(k, 250u) << "stopped after the transfer";
        for (unsigned n = k; n < hw::words; ++n)
            EXPECT_EQ(mem.word(n), 0xFFFF) << "word " << n << " past the prefix";
        EXPECT_EQ(end.message, "pager write stopped after word " + std::to_string(k) +
                                   " of 256: the pager holds a partial image; write it again");
        want.push_back("Write enable");
        want.insert(want.end(), k, "Write word");
        want.push_back("Write disable");
    } else {
        EXPECT_EQ(k, 256u) << "a read changed the pager";
        const std::string head = "pager read stopped after word ";
        ASSERT_EQ(end.message.rfind(head, 0), 0u) << end.message;
        const unsigned read = unsigned(std::stoul(end.message.substr(head.size())));
        EXPECT_GT(read, 5u);
        EXPECT_LT(read, 250u);
        EXPECT_NE(end.message.find("nothing read was taken"), std::string::npos);
        EXPECT_EQ(code.addressA, 0u) << "the form took a partial read";
        want.insert(want.end(), read, "Read word");
    }
    EXPECT_EQ(ops, want);
}

INSTANTIATE_TEST_SUITE_P(Transfers, SafeStop,
                         ::testing::Values(StopCase{"WriteAtWord40", scan::F1, 40 * 3100, 1},
                                           StopCase{"ReadAtWord100", scan::F4, 100 * 158, 1},
                                           StopCase{"WriteTwoSignals", scan::F1, 40 * 3100, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pager::test
