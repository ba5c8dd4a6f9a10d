// The program under faults: the adapter pulled in the middle of a write or a
// read, signals in the middle of a whole-memory write, and a long soak of
// random settings written and read back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bus_log.h"
#include "harness.h"
#include "hw/hardware.h"
#include "image/settings.h"
#include "link/link.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"

namespace pager::test {
namespace {

const std::string write_ok = "    Write OK! Press any key to continus";
const std::string write_error = "    Write Error! Press any key to continus";
const std::string read_ok = "   Read OK ! Press any Key to Continus";
const std::string read_error = "   Read Error! Press any Key to Continus";

// Runs the program on `memory` until the key script runs out; row 20 is noted
// at every key read.
class AdapterPulled : public ProgramTest {
  protected:
    RunEnd run_on(Eeprom93C66& memory, std::uint64_t unplug_after = 0) {
        SimAdapterOptions o;
        o.unplug_after = unplug_after;
        adapter(o);
        sim->attach(&memory);
        status_rows.clear();
        keys.before_key = [this](std::size_t) { status_rows.push_back(row(20)); };
        return run();
    }
    // Port accesses from start until the form waits for its first key.
    std::uint64_t accesses_to_form() {
        Eeprom93C66 m;
        ScriptedConsole none;
        set_console(&none);
        run_on(m);
        set_console(&keys);
        std::uint64_t n = sim->accesses();
        reset_all();
        return n;
    }
    bool shown(const std::string& text) const {
        for (const std::string& r : status_rows)
            if (r.compare(0, text.size(), text) == 0) return true;
        return false;
    }
    std::vector<std::string> status_rows;
};

TEST_F(AdapterPulled, MidWriteReportsErrorAndKeepsSettings) {
    const std::uint64_t start = accesses_to_form();
    Eeprom93C66 memory;
    keys.text("123").keys({13}).fkey(scan::F1).keys({13});
    // A word costs about 3200 accesses with the 3 ms cycle: pull at word ~90.
    run_on(memory, start + 300000);
    EXPECT_TRUE(shown(write_error));
    EXPECT_FALSE(shown(write_ok));
    EXPECT_GE(keys.bells, 1);
    EXPECT_EQ(code.addressA, 123u);
    EXPECT_EQ(text_at(29, 5, 4), "123 ");
    EXPECT_GT(memory.cycles_completed(), 10u); // it really was in the middle
    EXPECT_LT(memory.cycles_completed(), 256u);
    EXPECT_EQ(sim->data(), 0);
}

TEST_F(AdapterPulled, MidReadReportsErrorAndKeepsSettings) {
    const std::uint64_t start = accesses_to_form();
    Eeprom93C66 memory;
    // A pager written with address A = 4321 and greeting PAGER.
    code.addressA = 4321;
    const std::string greeting = "PAGER           ";
    std::copy(greeting.begin(), greeting.end(), welcome.begin());
    keys.fkey(scan::F1).keys({13});
    run_on(memory);
    ASSERT_TRUE(shown(write_ok));

    reset_all();
    keys = ScriptedConsole{};
    set_console(&keys);
    keys.text("55").keys({13}).fkey(scan::F4).keys({13});
    // About 158 accesses a word: pulled near word 120, well after the marker.
    run_on(memory, start + 20 + 20000);
    EXPECT_TRUE(shown(read_error));
    EXPECT_FALSE(shown(read_ok));
    EXPECT_GE(keys.bells, 1);
    EXPECT_EQ(code.addressA, 55u);
    EXPECT_EQ(text_at(29, 5, 3), "55 ");
    EXPECT_EQ(std::string(welcome.begin(), welcome.end()), std::string(16, ' '));
    EXPECT_EQ(memory.word(0) & 0x8000, 0x8000u); // the pager itself still holds its image
}

// A whole-memory write is interrupted by a signal after `after` port accesses
// of the transfer, in a child process that runs the program on a memory file.
class SignalDuringWrite : public ::testing::TestWithParam<int> {};

// Raises a signal once the port has seen `after` accesses.
class SignalAfter final : public PortTap {
  public:
    SignalAfter(PortIO& inner, std::uint64_t after, int sig)
        : PortTap(inner), left_(after), sig_(sig) {}
    std::uint8_t in(std::uint16_t a) override {
        tick();
        return inner_.in(a);
    }
    void out(std::uint16_t a, std::uint8_t v) override {
        tick();
        inner_.out(a, v);
    }

  private:
    void tick() {
        if (left_ && --left_ == 0) raise(sig_);
    }
    std::uint64_t left_;
    int sig_;
};

TEST_P(SignalDuringWrite, EndsWithStatus128PlusSignalAndEveryCompletedWordInTheFile) {
    const int sig = GetParam();
    char dir[] = "/tmp/pagerprog-sig-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/pager.bin";

    // The reference: the same write run to its end on a memory of its own.
    reset_all();
    std::vector<std::uint16_t> reference(256);
    {
        Eeprom93C66 mem;
        SimAdapter a({}, &mem);
        ScriptedConsole k;
        k.fkey(scan::F1).keys({13});
        set_console(&k);
        set_ports(&a);
        run_until_end([] { pager_main(); });
        for (unsigned n = 0; n < hw::words; ++n)
            reference[n] = mem.word(n);
        set_ports(nullptr);
        set_console(nullptr);
    }

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        reset_all();
        std::string error;
        auto file = MemoryFile::open(path, error);
        if (!file) _exit(99);
        Eeprom93C66 mem(file->bytes());
        mem.set_sink(file.get());
        SimAdapter a({}, &mem);
        SignalAfter p(a, 200000, sig); // detection and paint take a few hundred
        ScriptedConsole k;
        k.fkey(scan::F1).keys({13});
        set_console(&k);
        set_ports(&p);
        install_signal_handlers();
        RunEnd end = run_until_end([] { pager_main(); });
        _exit(end.exit_status ? *end.exit_status : 98);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + sig);

    std::string error;
    auto file = MemoryFile::open(path, error);
    ASSERT_TRUE(file) << error;
    const std::uint8_t* b = file->bytes();
    unsigned k = 0;
    auto word = [&](unsigned n) { return std::uint16_t(b[2 * n] | b[2 * n + 1] << 8); };
    while (k < hw::words && word(k) == reference[k] && reference[k] != 0xFFFF)
        ++k;
    EXPECT_GT(k, 10u) << "the signal came before the transfer";
    EXPECT_LT(k, 256u) << "the signal came after the transfer";
    for (unsigned n = k + 1; n < hw::words; ++n)
        EXPECT_EQ(word(n), 0xFFFF) << "word " << n;
    // Word k was in its write cycle or not yet sent: old or new, nothing else.
    if (k < hw::words) {
        EXPECT_TRUE(word(k) == 0xFFFF || word(k) == reference[k]);
    }
    file.reset();
    std::remove(path.c_str());
    rmdir(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWrite, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Random settings written and read back many times over: each write verified,
// each read giving back exactly what was written.
TEST(Soak, RandomSettingsWrittenAndReadBack) {
    const char* env = std::getenv("PAGERPROG_SOAK_CYCLES");
    const int cycles = env ? std::atoi(env) : 1000;
    std::mt19937 rng(20261222);
    auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    auto address = [&] { return pick(0, 3) == 0 ? 0u : pick(8, 2097151); };
    Eeprom93C66 memory(nullptr, {}, 20); // a quick part: the soak is about the data
    int verified = 0, read_back = 0;
    for (int i = 0; i < cycles; ++i) {
        reset_all();
        code.addressA = address();
        code.addressB = address();
        code.addressC = address();
        code.addressD = address();
        addressE = address();
        const std::uint32_t lock = pick(0, 2);
        std::uint32_t spf = 0x0080 | (pick(1, 3) << 4) | (pick(0, 1) << 6) | (pick(0, 4) << 12) |
                            (pick(0, 1) << 15) | (pick(0, 1) << 3) | (lock ? 0x0002 : 0);
        eepary[8] = spf;
        Date_Format = (spf & 0x0008) ? 0 : 1;
        ReAlert_Time = lock;
        ReAlert_Count = lock == 0 ? 0 : lock == 1 ? 54 : 104;
        Alpha_call = std::uint16_t(pick(0, 2));
        Alert_time = pick(0, 1) ? 30 : 0;
        ota = std::int16_t(pick(0, 1));
        for (auto& ch : welcome)
            ch = std::uint8_t(pick(32, 127));
        code.language = std::uint8_t((spf >> 12) & 7);
        const auto want_welcome = welcome;
        const data want = code;
        const std::uint32_t want_e = addressE;
        const std::uint16_t want_call = Alpha_call, want_alert = Alert_time;
        const std::int16_t want_ota = ota;
        const std::uint32_t want_date = Date_Format, want_count = ReAlert_Count;

        // One run of a fresh program: the operation's key, then the key that
        // dismisses its message; gives the status line it showed.
        auto operate = [&memory](int scan_code) {
            std::string status;
            SimAdapter a({}, &memory);
            ScriptedConsole k;
            k.fkey(scan_code).keys({13});
            k.before_key = [&](std::size_t n) {
                if (n == 2) status = screen().row_text(20);
            };
            set_console(&k);
            set_ports(&a);
            run_until_end([] { pager_main(); });
            set_ports(nullptr);
            set_console(nullptr);
            return status;
        };
        const std::string f1_status = operate(scan::F1);
        verified += f1_status.compare(0, write_ok.size(), write_ok) == 0;
        reset_all(); // a fresh program reads the pager back
        const std::string f4_status = operate(scan::F4);
        const bool same = f4_status.compare(0, read_ok.size(), read_ok) == 0 &&
                          code.addressA == want.addressA && code.addressB == want.addressB &&
                          code.addressC == want.addressC && code.addressD == want.addressD &&
                          addressE == want_e && eepary[8] == spf &&
                          code.language == want.language &&
                          code.baud_rate == ((spf >> 4) & 3) << 4 && Date_Format == want_date &&
                          ReAlert_Time == (lock ? 1u : 0u) && ReAlert_Count == want_count &&
                          Re1Alert_Count == want_count && Alpha_call == want_call &&
                          Alert_time == want_alert && ota == want_ota && welcome == want_welcome;
        read_back += same;
        if (!same) ADD_FAILURE() << "cycle " << i << " did not read back";
    }
    EXPECT_EQ(verified, cycles);
    EXPECT_EQ(read_back, cycles);
    std::printf("soak: %d cycles, %d writes verified, %d reads gave back the settings\n", cycles,
                verified, read_back);
}

} // namespace
} // namespace pager::test
