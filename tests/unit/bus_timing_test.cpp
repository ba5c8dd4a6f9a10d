// Bus timing: the simulated 93C66 checks every AC limit of its class against
// simulated time; the link holds each bus phase for the slow class (unless
// told the part is fast), so F1 and F4 work on every part at every port speed,
// and holds on hardware are kept by the monotonic clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus_log.h"
#include "harness.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "sim/eeprom93c66.h"
#include "violations.h"

namespace pager::test {
namespace {

// --- the model's checks, one limit at a time ----------------------------------

// The part's pins driven at exact times (ns), all limits of the slow class met
// unless a case breaks one.
struct TimedPins {
    Eeprom93C66& m;
    std::uint64_t t = 10'000;
    bool cs = false, sk = false, di = false;
    // Lines changed `after` ns from the last change.
    void at(std::uint64_t after, bool c, bool k, bool d) {
        t += after;
        cs = c, sk = k, di = d;
        m.drive(c, k, d, t);
    }
    bool sample(std::uint64_t after) {
        t += after;
        return m.sample_do(t);
    }
    // One bit clocked well inside the slow class: DI, then SK 5 us high, 5 us low.
    void bit(bool b) {
        at(5000, cs, false, b);
        at(5000, cs, true, b);
        at(5000, cs, false, b);
    }
    void select() { at(5000, true, false, di); }
    void deselect() { at(5000, false, false, di); }
    void send(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bit(v >> i & 1);
    }
    // Start bit, opcode and address of a READ, leaving CS high.
    void read_head(unsigned address) {
        select();
        bit(true);
        send(2, 2);
        send(address, hw::address_bits);
    }
};

struct Breach {
    const char* name;
    Violation kind;
    std::function<void(TimedPins&)> run;
};

// Each case breaks exactly one limit once.
const Breach breaches[] = {
    {"sk_high", Violation::sk_high,
     [](TimedPins& p) {
         p.select();
         p.at(5000, true, true, false);
         p.at(500, true, false, false); // high 500 ns of 1000
     }},
    {"sk_low", Violation::sk_low,
     [](TimedPins& p) {
         p.select();
         p.at(5000, true, true, false);
         p.at(5000, true, false, false);
         p.at(500, true, true, false); // low 500 ns of 1000
     }},
    {"sk_rate", Violation::sk_rate,
     [](TimedPins& p) {
         p.select();
         p.at(5000, true, true, false);
         p.at(1500, true, false, false);
         p.at(1500, true, true, false); // 3 us from rise to rise: above 250 kHz
     }},
    {"cs_setup", Violation::cs_setup,
     [](TimedPins& p) {
         p.select();
         p.at(100, true, true, false); // 100 ns of 200 after CS
     }},
    {"cs_low", Violation::cs_low,
     [](TimedPins& p) {
         p.select();
         p.deselect();
         p.at(500, true, false, false); // CS low 500 ns of 1000
     }},
    {"di_setup", Violation::di_setup,
     [](TimedPins& p) {
         p.select();
         p.at(5000, true, false, true);
         p.at(200, true, true, true); // DI 200 ns of 400 before the rise
     }},
    {"di_hold", Violation::di_hold,
     [](TimedPins& p) {
         p.select();
         p.at(5000, true, true, false);
         p.at(200, true, true, true); // DI moved 200 ns of 400 after the rise
         p.at(5000, true, false, true);
     }},
    {"pd", Violation::pd,
     [](TimedPins& p) {
         p.m.load(3, 0x0000);
         p.read_head(3);
         p.at(5000, true, true, p.di); // drives bit 15, a 0
         EXPECT_TRUE(p.sample(1000)) << "1 us of 2 after the rise: the pull-up";
         EXPECT_FALSE(p.sample(1000)) << "at tPD: the bit";
     }},
    {"sv", Violation::sv,
     [](TimedPins& p) {
         p.m.load(0, 0x0000);
         p.select();
         p.bit(true);
         p.send(0, 2);
         p.send(0xC0, hw::address_bits); // EWEN
         p.deselect();
         p.select();
         p.bit(true);
         p.send(1, 2);
         p.send(0, hw::address_bits);
         p.send(0x1234, hw::word_bits); // WRITE
         p.deselect();                  // the cycle starts
         p.select();
         EXPECT_TRUE(p.sample(500)) << "0.5 us of 1 after CS: a false ready";
         EXPECT_FALSE(p.sample(1000)) << "after tSV: busy";
     }},
    {"busy", Violation::busy,
     [](TimedPins& p) {
         p.select();
         p.bit(true);
         p.send(0, 2);
         p.send(0xC0, hw::address_bits); // EWEN
         p.deselect();
         p.select();
         p.bit(true);
         p.send(1, 2);
         p.send(7, hw::address_bits);
         p.send(0x7777, hw::word_bits);
         p.deselect();
         p.read_head(7); // sent while the cycle runs: lost
         p.deselect();
     }},
};

class ModelBreach : public ::testing::TestWithParam<Breach> {};

TEST_P(ModelBreach, CountsExactlyTheLimitBroken) {
    Eeprom93C66 part(nullptr, {}, 3000, &hw::slow);
    TimedPins pins{part};
    ExpectViolations expected;
    GetParam().run(pins);
    for (int k = 0; k < violation_kinds; ++k)
        EXPECT_EQ(part.violations(Violation(k)), Violation(k) == GetParam().kind ? 1u : 0u)
            << violation_name(Violation(k));
    EXPECT_EQ(expected.seen(), 1u);
    EXPECT_EQ(part.violation_summary(), std::string(violation_name(GetParam().kind)) + " 1");
}

INSTANTIATE_TEST_SUITE_P(Limits, ModelBreach, ::testing::ValuesIn(breaches),
                         [](const auto& info) { return std::string(info.param.name); });

// The same moves within the limits, and a part of no class, count nothing.
TEST(Model, MovesWithinTheLimitsAndAPartOfNoClassCountNothing) {
    for (const hw::Timing* cls : {&hw::slow, static_cast<const hw::Timing*>(nullptr)}) {
        Eeprom93C66 part(nullptr, {}, 3000, cls);
        part.load(9, 0xA5C3);
        TimedPins pins{part};
        pins.read_head(9);
        std::uint16_t w = 0;
        for (int i = 0; i < hw::word_bits; ++i) {
            pins.bit(false);
            w = std::uint16_t(w << 1 | pins.sample(100));
        }
        pins.deselect();
        EXPECT_EQ(w, 0xA5C3);
        EXPECT_EQ(part.violations(), 0u);
    }
    // A part of no class makes DO valid at once, whatever the host does.
    Eeprom93C66 loose(nullptr, {}, 3000, nullptr);
    loose.load(1, 0x0000);
    TimedPins fast{loose};
    fast.read_head(1);
    fast.at(1, true, true, false);
    EXPECT_FALSE(fast.sample(1));
    EXPECT_EQ(loose.violations(), 0u);
}

// --- the whole program at every part, port speed and write cycle ------------

struct PartAndPort {
    const hw::Timing* part;
    std::uint64_t access_ns;
    std::uint64_t cycle_ms;
};

std::vector<PartAndPort> matrix() {
    std::vector<PartAndPort> m;
    for (const hw::Timing* p : {&hw::fast, &hw::slow})
        for (std::uint64_t a : {500u, 1000u, 1500u})
            for (std::uint64_t c : {1u, 3u, 10u, 15u})
                m.push_back({p, a, c});
    return m;
}

class TimedOperations : public ProgramTest {
  protected:
    void plug(const PartAndPort& s) {
        SimAdapterOptions o;
        o.access_ns = s.access_ns;
        adapter(o);
        mem.emplace(nullptr, EepromFaults{}, s.cycle_ms * 1000, s.part);
        sim->attach(&*mem);
    }
    // F1, a key, F4, a key; the status line at each message, and the memory
    // as the write left it.
    void write_then_read() {
        keys.fkey(scan::F1).keys({' '}).fkey(scan::F4).keys({' '});
        keys.before_key = [this](std::size_t taken) {
            if (taken == 2) {
                after_write = row(20);
                for (unsigned n = 0; n < hw::words; ++n)
                    written[n] = mem->word(n);
                eeprom.fill(0); // F4 must bring every word back itself
            }
            if (taken == 5) after_read = row(20);
        };
        ASSERT_TRUE(run().script_ran_out);
    }
    std::optional<Eeprom93C66> mem;
    std::string after_write, after_read;
    std::array<std::uint16_t, hw::words> written{};
};

class EveryPart : public TimedOperations, public ::testing::WithParamInterface<PartAndPort> {};

TEST_P(EveryPart, WriteOkAndReadBackEveryWordWithinTheLimits) {
    plug(GetParam());
    write_then_read();
    EXPECT_EQ(after_write.substr(0, 16), "    Write OK! Pr");
    EXPECT_EQ(after_read.substr(0, 14), "   Read OK ! P");
    EXPECT_EQ(written[word::marker], valid_marker) << "the write reached the memory";
    for (unsigned n = 0; n < hw::words; ++n) {
        ASSERT_EQ(eeprom[n], written[n]) << "word " << n;
        ASSERT_EQ(mem->word(n), written[n]) << "word " << n;
    }
    EXPECT_EQ(mem->cycles_completed(), std::uint64_t(hw::words));
    EXPECT_EQ(mem->violations(), 0u) << mem->violation_summary();
    // Simulated time ran on through the operations' three 2-second waits.
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000, 2000, 2000}));
    EXPECT_GE(sim->now_ns(), 6'000'000'000u);
}

INSTANTIATE_TEST_SUITE_P(Matrix, EveryPart, ::testing::ValuesIn(matrix()), [](const auto& info) {
    char name[48];
    std::snprintf(name, sizeof name, "%s_%lluns_%llums", info.param.part->name,
                  static_cast<unsigned long long>(info.param.access_ns),
                  static_cast<unsigned long long>(info.param.cycle_ms));
    return std::string(name);
});

// Told the part is fast when it is not, on a quick port: the model catches
// the early samples, the write is reported failed and the read refused.
TEST_F(TimedOperations, FastBusOnASlowPartBreaksItsLimitsAndTheOperationsFail) {
    plug({&hw::slow, 500, 3});
    ParallelPortBus fast_bus(hw::fast);
    set_bus(&fast_bus);
    ExpectViolations expected;
    write_then_read();
    set_bus(nullptr);
    EXPECT_EQ(after_write.substr(0, 16), "    Write Error!");
    EXPECT_EQ(after_read.substr(0, 14), "   Read Error!");
    EXPECT_GT(mem->violations(Violation::pd), 0u) << "data bits sampled before they were valid";
    EXPECT_GT(mem->violations(Violation::sv), 0u) << "status read before it was valid";
    EXPECT_GT(mem->violations(Violation::sk_rate), 0u) << "SK above 250 kHz";
    EXPECT_GT(mem->violations(Violation::busy), 0u) << "a WRITE sent to a busy part";
    EXPECT_EQ(expected.seen(), mem->violations());
}

// --- holds add time, never port accesses -----------------------------------

// Passes the accesses on but keeps no time: holds through it wait for nothing.
class Timeless final : public PortIO {
  public:
    explicit Timeless(PortIO& inner) : inner_(inner) {}
    std::uint8_t in(std::uint16_t a) override { return inner_.in(a); }
    void out(std::uint16_t a, std::uint8_t v) override { inner_.out(a, v); }
    std::uint64_t now_us() override { return inner_.now_us(); }

  private:
    PortIO& inner_;
};

struct Transfers {
    std::vector<Access> log;
    std::uint64_t bus_ns = 0;
};

// The three transfers on a part whose cycles are over by the first status
// read, so that every poll takes one read whatever the time.
Transfers transfers(bool held) {
    reset_all();
    Eeprom93C66 mem(nullptr, {}, 0, &hw::slow);
    SimAdapterOptions o;
    o.access_ns = 500;
    SimAdapter sim(o, &mem);
    Timeless timeless(sim);
    BusLog log(held ? static_cast<PortIO&>(sim) : timeless);
    use_port(log);
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
    raise_upper_lines();
    eepwr();
    checkwrite();
    eeprd();
    set_ports(nullptr);
    return {log.log, sim.now_ns()};
}

TEST(Holds, AddTimeButNoPortAccess) {
    Transfers held, bare;
    {
        ExpectViolations unheld; // without its holds the slow part is overrun
        bare = transfers(false);
        EXPECT_GT(unheld.seen(), 0u);
    }
    held = transfers(true);
    ASSERT_EQ(held.log.size(), bare.log.size());
    for (std::size_t i = 0; i < held.log.size(); ++i) {
        ASSERT_EQ(held.log[i].write, bare.log[i].write) << "access " << i;
        ASSERT_EQ(held.log[i].address, bare.log[i].address) << "access " << i;
        // What a status read finds is the part's business: DO sampled too
        // soon reads the pull-up.
        if (held.log[i].address != 0x379) {
            ASSERT_EQ(held.log[i].value, bare.log[i].value) << "access " << i;
        }
    }
    EXPECT_GT(held.bus_ns, bare.bus_ns + held.log.size() * 500 / 2) << "the holds took their time";
}

// --- holds on hardware: the monotonic clock -------------------------------

// A register pair whose accesses take no time, on the wall clock, stamping
// every write as it returns.
class InstantPort final : public WallClockPorts {
  public:
    std::uint8_t in(std::uint16_t address) override {
        if (address == 0x379) reads.push_back(monotonic_ns());
        return address == 0x378 ? data : 0xA7;
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        if (address == 0x378) {
            writes.push_back({monotonic_ns(), std::uint8_t(data), value});
            data = value;
        }
    }
    struct Write {
        std::uint64_t at;
        std::uint8_t from, to;
    };
    std::uint8_t data = 0;
    std::vector<Write> writes;
    std::vector<std::uint64_t> reads;
};

TEST(HardwareHolds, EveryPhaseOfAReadLastsItsMinimumOnTheMonotonicClock) {
    reset_all();
    InstantPort port;
    set_ports(&port);
    lptdata = 0x378;
    lptstat = 0x379;
    const hw::Timing& t = parallel_port_bus().timing();
    ASSERT_STREQ(t.name, "slow") << "the default";
    ReadCommand();
    send_field(0x5A, hw::address_bits);
    receive_word();
    lower_line(line::CS);
    bus().hold(BusPhase::cs_low);
    ReadCommand();
    set_ports(nullptr);

    std::uint64_t rise = 0, fall = 0, cs_rise = 0, cs_fall = 0, di = 0;
    std::size_t rises = 0, next_read = 0;
    for (const InstantPort::Write& w : port.writes) {
        const std::uint8_t up = w.to & ~w.from, down = w.from & ~w.to;
        // Every status read of the word came tPD or more after its rise.
        for (; next_read < port.reads.size() && port.reads[next_read] < w.at; ++next_read)
            EXPECT_GE(port.reads[next_read] - rise, t.do_valid_ns) << "read " << next_read;
        if (up & line::SK) {
            if (fall && fall > cs_rise) {
                EXPECT_GE(w.at - fall, min_ns(t, BusPhase::sk_low)) << "rise " << rises;
            }
            if (rise && rise > cs_rise) {
                EXPECT_GE((w.at - rise) * t.sk_max_hz, 1'000'000'000u) << "rise " << rises;
            }
            EXPECT_GE(w.at - cs_rise, t.cs_setup_ns) << "rise " << rises;
            EXPECT_GE(w.at - di, t.di_setup_ns) << "rise " << rises;
            rise = w.at;
            ++rises;
        }
        if (down & line::SK) {
            EXPECT_GE(w.at - rise, min_ns(t, BusPhase::sk_high)) << "fall after rise " << rises;
            fall = w.at;
        }
        if ((up | down) & line::DI) di = w.at;
        if (up & line::CS) {
            if (cs_fall) {
                EXPECT_GE(w.at - cs_fall, t.cs_low_ns);
            }
            cs_rise = w.at;
        }
        if (down & line::CS) cs_fall = w.at;
    }
    EXPECT_EQ(rises, 2 * (1 + 2u) + hw::address_bits + hw::word_bits);
    EXPECT_EQ(port.reads.size(), std::size_t(hw::word_bits));
    EXPECT_EQ(next_read, port.reads.size());
}

} // namespace
} // namespace pager::test
