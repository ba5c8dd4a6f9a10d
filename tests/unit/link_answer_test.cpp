// A memory that answers told from one that does not: the READ's dummy 0 and
// the busy status after a WRITE, sampled by the whole-memory transfers under
// an AnswerCheck and by the one-word probe, against the simulated 93C66 on
// the simulated adapter, with nothing plugged in, and with its CS not wired.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bus_log.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"

namespace pager::test {
namespace {

std::uint16_t pattern(unsigned j) {
    return std::uint16_t(j * 0x0101u ^ 0x8421u);
}

// What sits in the adapter's header.
struct Wiring {
    const char* name;
    bool pager;      // a memory plugged in
    bool cs_unwired; // its CS pin not reached
    bool blank;      // every word 0xFFFF, else pattern()
    bool answers;    // a memory is there to answer
};

const Wiring wirings[] = {
    {"healthy", true, false, false, true},
    {"blank", true, false, true, true},
    {"no_pager", false, false, true, false},
    {"cs_unwired", true, true, false, false},
};

void PrintTo(const Wiring& w, std::ostream* os) {
    *os << w.name;
}

class Answers : public ::testing::Test {
  protected:
    void SetUp() override { reset_all(); }
    void TearDown() override {
        set_bus(nullptr);
        set_ports(nullptr);
    }
    // The memory behind the adapter as `w` has it, a slow part (tPD 2 us, so
    // a dummy bit sampled too early would read the pull-up and be counted),
    // the upper lines raised as the operations do, the recording started.
    void plug(const Wiring& w, std::uint64_t cycle_us = 3000, std::uint64_t unplug_after = 0) {
        mem.emplace(nullptr, EepromFaults{}, cycle_us, &hw::slow);
        if (!w.blank)
            for (unsigned j = 0; j < hw::words; ++j)
                mem->load(j, pattern(j));
        SimAdapterOptions o;
        o.cs_unwired = w.cs_unwired;
        o.unplug_after = unplug_after;
        sim.emplace(o, w.pager ? &*mem : nullptr);
        log.emplace(*sim);
        use_port(*log);
        parallel_port_bus().reset(); // a fresh bus clock
        raise_upper_lines();
        log->log.clear();
        de_lay_calls = 0;
    }
    std::vector<int> recorded() const { return events(log->log, 0x378, de_lay_calls); }

    std::optional<Eeprom93C66> mem;
    std::optional<SimAdapter> sim;
    std::optional<BusLog> log;
};

class WholeMemory : public Answers, public ::testing::WithParamInterface<Wiring> {};

// The data alone cannot tell them apart: a blank memory, no pager and a
// pager whose CS is not wired all read 0xFFFF in every word. Their answers do.
TEST_P(WholeMemory, ReadsWritesAndReadBackCountTheAnswers) {
    const Wiring& w = GetParam();
    plug(w);
    const bool seen = w.pager && !w.cs_unwired; // the memory's words reach DO
    const unsigned silent = w.answers ? 0 : hw::words;
    AnswerCheck check;

    eeprd();
    EXPECT_EQ(check.answer().reads, unsigned(hw::words));
    EXPECT_EQ(check.answer().dummy_high, silent);
    EXPECT_EQ(check.answer().writes, 0u);
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], seen ? mem->word(j) : 0xFFFFu) << "word " << j;
    EXPECT_EQ(check.answer().answered(), w.answers);

    check.reset();
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = std::uint16_t(~pattern(j) ^ j);
    eepwr();
    EXPECT_EQ(check.answer().reads, 0u);
    EXPECT_EQ(check.answer().writes, unsigned(hw::words));
    EXPECT_EQ(check.answer().ready_at_once, silent);
    EXPECT_EQ(check.answer().answered(), w.answers);
    EXPECT_EQ(mem->cycles_completed(), seen ? hw::words + 0u : 0u);
    if (w.cs_unwired) {
        for (unsigned j = 0; j < hw::words; ++j)
            ASSERT_EQ(mem->word(j), pattern(j)) << "nothing written: word " << j;
    }

    check.reset();
    checkwrite();
    EXPECT_EQ(check.answer().reads, unsigned(hw::words));
    EXPECT_EQ(check.answer().dummy_high, silent);
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(write_check[j], seen ? eeprom[j] & 0xFFFF : 0xFFFFu) << "word " << j;
    EXPECT_EQ(mem->violations(), 0u) << mem->violation_summary();
}

INSTANTIATE_TEST_SUITE_P(Wirings, WholeMemory, ::testing::ValuesIn(wirings),
                         [](const ::testing::TestParamInfo<Wiring>& i) {
                             return std::string(i.param.name);
                         });

// Each word read takes exactly one status read more, in its place, and the
// check's first READ seven more, one after each address bit before A0; the
// rest of the sequence is the form's.
TEST_F(Answers, CheckedReadsTakeOneDummySampleEachInItsPlace) {
    plug(wirings[0]);
    {
        AnswerCheck check;
        eeprd();
        checkwrite();
        EXPECT_TRUE(check.answer().sized);
        EXPECT_EQ(check.answer().dummy_bit, 8) << "the 93C66's dummy 0 after A0";
    }
    Moves m{line::UPPER, {}};
    for (unsigned j = 0; j < hw::words; ++j) { // eeprd
        m.read_head(j, true, j == 0);
        m.down(line::CS);
        m.down(line::DI);
        m.down(line::SK);
        m.delay();
    }
    m.down(line::CS);
    m.delay();
    for (unsigned j = 0; j < hw::words; ++j) { // checkwrite
        m.read_head(j, true);
        m.down(line::CS);
        m.delay();
    }
    const std::vector<int> got = recorded();
    ASSERT_NO_FATAL_FAILURE(expect_events(got, m.events));
    for (unsigned j = 0; j < hw::words; ++j) {
        ASSERT_EQ(eeprom[j], pattern(j)) << "the dummy sample shifts no data bit: " << j;
        ASSERT_EQ(write_check[j], pattern(j)) << j;
    }
}

// The write's check is the ready poll's own first read: not one access more.
TEST_F(Answers, CheckedWritesMoveExactlyAsUncheckedOnes) {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = std::uint16_t(j * 0x3131u);
    plug(wirings[0]);
    eepwr();
    const std::vector<int> unchecked = recorded();
    const auto image = eeprom;

    plug(wirings[0]);
    AnswerCheck check;
    eeprom = image;
    eepwr();
    EXPECT_EQ(recorded(), unchecked);
    EXPECT_EQ(check.answer().writes, unsigned(hw::words));
    EXPECT_EQ(check.answer().ready_at_once, 0u);
}

// A check ends with its scope: the transfers after it are the form's again,
// and an outer check takes up counting when an inner one ends.
TEST_F(Answers, ChecksNestAndEndWithTheirScope) {
    plug(wirings[2]); // no pager: every dummy bit high
    AnswerCheck outer;
    {
        AnswerCheck inner;
        eeprd();
        EXPECT_EQ(inner.answer().dummy_high, unsigned(hw::words));
    }
    EXPECT_EQ(outer.answer().reads, 0u) << "the inner check's words are its own";
    checkwrite();
    EXPECT_EQ(outer.answer().reads, unsigned(hw::words));
    EXPECT_EQ(outer.answer().dummy_high, unsigned(hw::words));
    EXPECT_FALSE(outer.answer().answered());
}

TEST_F(Answers, WithoutACheckTransfersCountNothingAndReadNoDummyBit) {
    plug(wirings[2]);
    { AnswerCheck check; }
    eeprd();
    EXPECT_EQ(log->reads_of(0x379), hw::words * 16u) << "sixteen status reads a word";
}

// A memory whose write cycle never ends answers all the same: busy at the
// first status read. The write stops at its first word.
TEST_F(Answers, AWriteThatNeverEndsStillAnswers) {
    plug(wirings[0]);
    mem.emplace(nullptr, EepromFaults{true, {}}, 3000, &hw::slow);
    sim->attach(&*mem);
    AnswerCheck check;
    eepwr();
    EXPECT_EQ(check.answer().writes, 1u);
    EXPECT_EQ(check.answer().ready_at_once, 0u);
    EXPECT_TRUE(check.answer().answered());
}

// A back end whose samples are round trips, over the parallel-port bus:
// counts immediate samples and the resolves that carried queued ones, and
// fails a queued sample that no do_valid hold came before.
class CountingBus final : public Bus {
  public:
    void raise(std::uint8_t mask) override {
        held = false;
        inner().raise(mask);
    }
    void lower(std::uint8_t mask) override {
        held = false;
        inner().lower(mask);
    }
    void clear() override {
        held = false;
        inner().clear();
    }
    bool sample_do() override {
        ++immediate;
        return inner().sample_do();
    }
    bool sample_loop() override {
        ++immediate;
        return inner().sample_loop();
    }
    std::size_t queue_do() override {
        if (!held) ADD_FAILURE() << "DO queued without a do_valid hold";
        pending = true;
        return inner().queue_do();
    }
    void resolve() override {
        exchanges += pending;
        pending = false;
        inner().resolve();
    }
    bool sampled(std::size_t index) const override {
        if (pending) ADD_FAILURE() << "a queued sample looked at before resolve()";
        return parallel_port_bus().sampled(index);
    }
    void hold(BusPhase phase) override {
        held = held || phase == BusPhase::do_valid;
        inner().hold(phase);
    }
    std::uint64_t now_us() override { return inner().now_us(); }

    std::uint64_t immediate = 0, exchanges = 0;
    bool pending = false;
    bool held = false; // a do_valid hold since the last line change

  private:
    static Bus& inner() { return parallel_port_bus(); }
};

// On a USB adapter the dummy bit rides with its word: still one exchange per
// word read, and the probe is one exchange in all.
TEST_F(Answers, TheDummyBitNeedsNoExchangeOfItsOwn) {
    plug(wirings[0]);
    CountingBus counting;
    set_bus(&counting);
    AnswerCheck check;
    eeprd();
    EXPECT_EQ(counting.exchanges, std::uint64_t(hw::words));
    EXPECT_EQ(counting.immediate, 0u);
    EXPECT_EQ(check.answer().dummy_high, 0u);

    counting.exchanges = 0;
    EXPECT_TRUE(probe_word(3).answered());
    EXPECT_EQ(counting.exchanges, 1u);
    EXPECT_EQ(counting.immediate, 0u);
}

struct ProbeCase {
    const char* name;
    Wiring wiring;
    std::uint64_t unplug_after; // the adapter pulled: every input reads low
    bool released_high, dummy_low;
    std::uint16_t word;
};

class Probe : public Answers, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probe, OneWordSaysWhetherAMemoryAnswered) {
    const ProbeCase& c = GetParam();
    plug(c.wiring, 3000, c.unplug_after);
    const WordProbe p = probe_word(0x107); // the address is eight bits
    EXPECT_EQ(p.released_high, c.released_high);
    EXPECT_EQ(p.dummy_low, c.dummy_low);
    EXPECT_EQ(p.word, c.word);
    EXPECT_EQ(p.answered(), c.released_high && c.dummy_low);
    EXPECT_EQ(p.answered(), c.wiring.answers);
    EXPECT_EQ(sim->data() & (line::CS | line::SK | line::DI), 0) << "lines idle after the probe";

    // One READ of word 7, then the memory takes the next instruction.
    const Decoded d = decode(log->log, 0x378, line::UPPER);
    EXPECT_TRUE(d.faults.empty());
    const std::vector<Instruction> ins = instructions(d);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].name, "READ");
    EXPECT_EQ(ins[0].address, 7u);
    if (c.wiring.answers) {
        eeprd();
        EXPECT_EQ(eeprom[8], mem->word(8));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, Probe,
    ::testing::Values(ProbeCase{"healthy", wirings[0], 0, true, true, pattern(7)},
                      ProbeCase{"blank", wirings[1], 0, true, true, 0xFFFF},
                      ProbeCase{"no_pager", wirings[2], 0, true, false, 0xFFFF},
                      ProbeCase{"cs_unwired", wirings[3], 0, true, false, 0xFFFF},
                      // DO held low reads a 0 where the dummy bit is: not
                      // taken for an answer, since DO was low with CS low too.
                      ProbeCase{"do_held_low", {"", true, false, false, false}, 1, false, true, 0}),
    [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// A pager whose memory was replaced: where the dummy 0 comes tells the
// part's address field, from the check's first READ and from the probe,
// whatever its words hold, and the part answers though its eighth address
// bit is no dummy bit. A slow part: a sample taken before tPD would read the
// pull-up and be counted.
struct FieldCase {
    const char* name; // as --sim-memory takes it
    int dummy_bit;
};

class AddressField : public Answers, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(AddressField, TheDummyZeroComesAfterThePartsLastAddressBit) {
    const FieldCase& c = GetParam();
    plug(wirings[0]);
    const auto g = geometry_named(c.name);
    ASSERT_TRUE(g);
    for (std::uint16_t fill : {std::uint16_t(0x0000), std::uint16_t(0xFFFF), pattern(1)}) {
        mem.emplace(nullptr, EepromFaults{}, 3000, &hw::slow, *g);
        for (unsigned n = 0; n < g->cells(); ++n)
            mem->load(n, std::uint16_t(fill ^ n));
        sim->attach(&*mem);
        const WordProbe p = probe_word(0);
        EXPECT_EQ(p.dummy_bit, c.dummy_bit) << "fill " << fill;
        EXPECT_TRUE(p.answered());
        AnswerCheck check;
        eeprd();
        EXPECT_TRUE(check.answer().sized);
        EXPECT_EQ(check.answer().dummy_bit, c.dummy_bit) << "fill " << fill;
        EXPECT_TRUE(check.answer().answered());
        EXPECT_EQ(mem->violations(), 0u) << mem->violation_summary();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, AddressField,
                         ::testing::Values(FieldCase{"93c46", 6}, FieldCase{"93c46-x8", 7},
                                           FieldCase{"93c56", 8}, FieldCase{"93c66", 8},
                                           FieldCase{"93c56-x8", 9}, FieldCase{"93c66-x8", 9},
                                           FieldCase{"93c76", 10}, FieldCase{"93c86", 10},
                                           FieldCase{"93c76-x8", 11}, FieldCase{"93c86-x8", 11}),
                         [](const ::testing::TestParamInfo<FieldCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(DummyPosition, FirstZeroOfTheFieldElseOfTheFirstThreeDataBits) {
    std::array<bool, 8> field;
    field.fill(true);
    EXPECT_EQ(dummy_position(field, 0x0000), 9) << "a ninth address bit";
    EXPECT_EQ(dummy_position(field, 0x9FFF), 10);
    EXPECT_EQ(dummy_position(field, 0xDFFF), 11);
    EXPECT_EQ(dummy_position(field, 0xEFFF), 0) << "none: no part takes twelve";
    field[7] = false;
    EXPECT_EQ(dummy_position(field, 0x0000), 8);
    field[2] = false;
    EXPECT_EQ(dummy_position(field, 0xFFFF), 3) << "the first zero is the dummy";
}

} // namespace
} // namespace pager::test
