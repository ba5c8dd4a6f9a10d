// The four instruction heads, checked against a recording of every port
// access: the bits on DI at each SK rise under CS, the exact order of line
// changes and pacing, and the lines each routine returns with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_log.h"
#include "link/link.h"

namespace pager::test {
namespace {

struct Head {
    const char* name;
    void (*routine)();
    const char* di_bits; // at each SK rise under CS
    unsigned de_lays;
    bool closes; // CS low at the end
    bool di_after;
    void (*expect)(Moves&);
};

const Head heads[] = {
    {"ReadCommand", ReadCommand, "110", 5, false, false,
     [](Moves& m) {
         m.start();
         m.delay();
         m.send(1);
         m.send(0);
     }},
    {"WriteCommand", WriteCommand, "101", 4, false, true,
     [](Moves& m) {
         m.start();
         m.send(0);
         m.send(1);
     }},
    {"wenp", wenp, "10011000000", 22, true, false,
     [](Moves& m) {
         m.start();
         m.delay();
         for (char c : std::string("0011000000"))
             m.send(c == '1');
         m.down(line::CS);
         m.delay();
     }},
    {"wdsp", wdsp, "10000000000", 0, true, false,
     [](Moves& m) {
         m.start();
         for (int i = 0; i < 10; ++i)
             m.bare(false);
         m.down(line::CS);
     }},
};

void PrintTo(const Head& h, std::ostream* os) {
    *os << h.name;
}

class Framing : public OnRegisters,
                public ::testing::WithParamInterface<std::tuple<Head, std::uint8_t>> {};

TEST_P(Framing, SendsTheInstructionHeadExactly) {
    const auto& [h, start] = GetParam();
    regs.data = start;
    h.routine();

    Decoded d = decode(log.log, 0x378, start);
    EXPECT_TRUE(d.faults.empty()) << d.faults.front();
    ASSERT_EQ(d.frames.size(), 1u);
    std::string bits;
    for (bool b : d.frames[0].di)
        bits += b ? '1' : '0';
    EXPECT_EQ(bits, h.di_bits);
    EXPECT_EQ(d.frames[0].closed, h.closes);
    EXPECT_EQ(de_lay_calls, h.de_lays);

    // DI goes low and then high between the CS rise and the first SK rise,
    // whatever it was before.
    std::vector<bool> di_levels; // under CS, each level once
    std::uint8_t reg = start;
    for (const Access& a : log.log) {
        if (!a.write) continue;
        if ((a.value & line::SK) && !(reg & line::SK)) break;
        bool di = a.value & line::DI;
        if ((a.value & line::CS) && (di_levels.empty() || di_levels.back() != di))
            di_levels.push_back(di);
        reg = a.value;
    }
    ASSERT_GE(di_levels.size(), 2u);
    EXPECT_FALSE(di_levels[di_levels.size() - 2]);
    EXPECT_TRUE(di_levels.back());
    if (start & line::DI) {
        EXPECT_EQ(di_levels, (std::vector<bool>{true, false, true}));
    }

    // The lines it returns with; the loopback and upper lines untouched.
    const std::uint8_t end = regs.data;
    EXPECT_EQ(bool(end & line::CS), !h.closes);
    EXPECT_FALSE(end & line::SK);
    EXPECT_EQ(bool(end & line::DI), h.di_after);
    EXPECT_EQ(end & (line::UPPER | line::LOOP), start & (line::UPPER | line::LOOP));

    // The exact order of line changes and de_lay calls.
    Moves m{start, {}};
    h.expect(m);
    EXPECT_EQ(events(log.log, 0x378, de_lay_calls), m.events);
    // Each change a read-modify-write: one read per write.
    EXPECT_EQ(log.log.size(), 2 * (m.events.size() - h.de_lays));
}

INSTANTIATE_TEST_SUITE_P(
    Heads, Framing,
    ::testing::Combine(::testing::ValuesIn(heads),
                       // idle; upper lines high; DI left high; loopback high too
                       ::testing::Values(std::uint8_t(0x00), std::uint8_t(0xF0), std::uint8_t(0xF1),
                                         std::uint8_t(0x53))),
    [](const ::testing::TestParamInfo<Framing::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_from_" +
               std::to_string(std::get<1>(info.param));
    });

} // namespace
} // namespace pager::test
