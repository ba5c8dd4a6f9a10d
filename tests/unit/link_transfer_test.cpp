// Whole-memory write, read-back and read against the simulated 93C66 behind
// the simulated adapter, with the bus decoded from a recording of every access.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bus_log.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/settings.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/parallel_port.h"
#include "platform/screen.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "ui/ui.h"

namespace pager::test {
namespace {

// Runs the whole-memory routines and the greeting against a simulated pager, and judges them by
// what reached the memory, the image, the screen and the wire. plug() builds the chain of memory,
// adapter and recorder and must come before anything that uses the bus. A test then fills the
// image, calls a routine and either decodes the recording into instructions or compares it move by
// move with an expected list. Later tests cover a memory that never gets ready, writes without an
// enable, a missing pager, a stuck word, and READs queued in groups.
class Transfer : public ::testing::Test {
  protected:
    void SetUp() override { reset_all(); }
    // Runs before the members are destroyed, so the link lets go of the recorder while it still
    // exists.
    void TearDown() override { set_ports(nullptr); }

    // The pager on the adapter (or not), the upper lines raised as the
    // operations do, the recording started.
    void plug(EepromFaults faults = {}, std::uint64_t cycle_us = 3000, bool pager = true,
              std::uint64_t access_ns = 1000) {
        // Each part is built on the one before: the adapter takes a pointer to the memory and the
        // recorder wraps the adapter, so the order matters. A second call replaces all three,
        // which gives a test a fresh memory, clock and log. Without a pager the memory still
        // exists but is not connected.
        mem.emplace(nullptr, faults, cycle_us);
        SimAdapterOptions o;
        o.access_ns = access_ns;
        sim.emplace(o, pager ? &*mem : nullptr);
        log.emplace(*sim);
        use_port(*log);
        raise_upper_lines();
        // Drops the accesses that raised the upper lines. The log then begins with the register at
        // line::UPPER, the start value that seen() and the expected moves count from.
        log->log.clear();
        de_lay_calls = 0;
    }
    std::vector<Instruction> seen() {
        Decoded d = decode(log->log, 0x378, line::UPPER);
        // A decoding fault fails any test that asks for the instructions, even if the list itself
        // looks right.
        for (const std::string& f : d.faults)
            ADD_FAILURE() << f;
        return instructions(d);
    }
    void expect_idle_lines() {
        // DI is not checked here, since checkwrite leaves it at the last address bit, which is 1
        // after address 255.
        EXPECT_EQ(sim->data() & (line::CS | line::SK), 0);
        EXPECT_EQ(sim->data() & line::UPPER, line::UPPER) << "upper lines left as they were";
    }
    void set_greeting(const std::string& g) {
        // Takes exactly sixteen characters, so the string must have at least that many.
        for (std::size_t i = 0; i < 16; ++i)
            welcome[i] = std::uint8_t(g[i]);
    }

    // Declared in the order in which they depend on each other. Destruction runs backwards, so the
    // recorder goes before the adapter and the adapter before the memory.
    std::optional<Eeprom93C66> mem;
    std::optional<SimAdapter> sim;
    std::optional<BusLog> log;
};

struct Pattern {
    const char* name;
    // Gives the image entry for a word number. It is 32 bits wide, so a pattern can also fill the
    // upper half that must not be sent.
    std::function<std::uint32_t(unsigned)> word;
};

class RoundTrip : public Transfer, public ::testing::WithParamInterface<Pattern> {};

TEST_P(RoundTrip, WritesAllWordsInOrderThenReadsThemBack) {
    plug();
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = GetParam().word(j);
    set_greeting("Pager greeting!~");
    // Copied before the write, because eepwr itself changes words 224 to 232 of the image; the
    // other words are compared with this copy.
    const auto image = eeprom;

    EXPECT_EQ(eepwr(), 2);
    expect_idle_lines();
    // Greeting and marker put into the image, everything else as it was.
    EXPECT_EQ(eeprom[224], 0x6150u); // 'P' low, 'a' high
    EXPECT_EQ(eeprom[231], 0x7E21u); // '!' low, '~' high
    EXPECT_EQ(eeprom[232], 0x5AA5u);
    for (unsigned j = 0; j < hw::words; ++j)
        if (j < 224 || j > 232) {
            ASSERT_EQ(eeprom[j], image[j]) << j;
        }
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(mem->word(j), eeprom[j] & 0xFFFF) << "word " << j;

    // One EWEN, 256 WRITEs each followed by its ready poll, one EWDS.
    std::vector<Instruction> ins = seen();
    // 514 in all. Word j has its WRITE at 1 + 2j and its POLL at 2 + 2j, so word 255 is at 511 and
    // 512 and the EWDS at 513.
    ASSERT_EQ(ins.size(), 1 + 2 * 256 + 1u);
    EXPECT_EQ(ins.front().name, "EWEN");
    EXPECT_EQ(ins.back().name, "EWDS");
    for (unsigned j = 0; j < hw::words; ++j) {
        const Instruction& w = ins[1 + 2 * j];
        ASSERT_EQ(w.name, "WRITE");
        ASSERT_EQ(w.address, j);
        ASSERT_EQ(w.data, eeprom[j] & 0xFFFF);
        ASSERT_EQ(ins[2 + 2 * j].name, "POLL");
        // The cycle runs 3 ms from the CS fall; the poll's first read comes
        // six accesses (lower DI, lower SK, raise CS) and the hold of tSV
        // (1 us) after it.
        ASSERT_EQ(ins[2 + 2 * j].status_reads, 3000u - 7u) << "word " << j;
    }

    log->log.clear();
    // A filler with bits above the low sixteen can never equal a memory word, so an entry that was
    // skipped, or stored only in its low half, fails the comparison below.
    write_check.fill(0xDEAD0000);
    const auto written = eeprom;
    EXPECT_EQ(checkwrite(), 2);
    expect_idle_lines();
    EXPECT_EQ(eeprom, written) << "the read-back leaves the image alone";
    ins = seen();
    ASSERT_EQ(ins.size(), 256u);
    for (unsigned j = 0; j < hw::words; ++j) {
        ASSERT_EQ(ins[j].name, "READ");
        ASSERT_EQ(ins[j].address, j) << "addresses 0 to 255 in order";
        ASSERT_EQ(write_check[j], mem->word(j)) << j;
    }

    log->log.clear();
    eeprom.fill(0xFFFFFFFF);
    EXPECT_EQ(eeprd(), 2);
    expect_idle_lines();
    // Unlike checkwrite, the read lowers DI after each word, so DI ends low although address 255
    // ends in a 1.
    EXPECT_EQ(sim->data() & line::DI, 0);
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], mem->word(j)) << "below 0x10000: " << j;
    ins = seen();
    ASSERT_EQ(ins.size(), 256u);
    for (unsigned j = 0; j < hw::words; ++j) {
        ASSERT_EQ(ins[j].address, j);
        ASSERT_EQ(ins[j].data, mem->word(j));
    }
}

// The address pattern gives each word its own value, such as 0x1335 for word 1, so words that
// changed places would show. With the high half set, word 3 is 0xABCD0015 in the image and must be
// 0x0015 in the memory.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RoundTrip,
    ::testing::Values(Pattern{"zeros", [](unsigned) { return 0u; }},
                      Pattern{"ones", [](unsigned) { return 0xFFFFu; }},
                      Pattern{"checker", [](unsigned j) { return j & 1 ? 0xAAAAu : 0x5555u; }},
                      Pattern{"address", [](unsigned j) { return (j * 0x0101u) ^ 0x1234u; }},
                      Pattern{"walking_one", [](unsigned j) { return 1u << (j % 16); }},
                      // Only the low half of an entry goes to the memory.
                      Pattern{"high_half_set", [](unsigned j) { return 0xABCD0000u | (j * 7u); }}),
    [](const ::testing::TestParamInfo<Pattern>& i) { return std::string(i.param.name); });

// Every data register write, de_lay call and status read of a whole transfer,
// in order, against a memory that is ready at once.
struct Sequence {
    const char* name;
    int (*routine)();
    // Only the write uses the image. A read makes the same moves whatever the memory answers,
    // since a sample is listed without its value.
    void (*expect)(Moves&, const std::array<std::uint32_t, hw::words>& image);
};

const Sequence sequences[] = {
    {"eepwr", eepwr,
     [](Moves& m, const std::array<std::uint32_t, hw::words>& image) {
         m.start(); // EWEN
         m.delay();
         // 0xC0 in ten bits is 0011000000, the bits that follow the start bit in the EWEN head.
         m.field(0xC0, 10);
         m.down(line::CS);
         m.delay();
         for (unsigned j = 0; j < hw::words; ++j) {
             m.start(); // WRITE
             m.send(0);
             m.send(1);
             m.up(line::CS); // once more, though already high
             m.delay();
             m.field(j, 8);
             m.field(image[j] & 0xFFFF, 16);
             m.down(line::CS); // the write cycle starts
             m.down(line::DI);
             m.down(line::SK);
             m.delay();
             m.up(line::CS);
             m.sample(); // ready at the first look
             m.down(line::CS);
             m.delay();
         }
         m.start(); // EWDS, unpaced
         for (int i = 0; i < 10; ++i)
             m.bare(false);
         // EWDS ends with one fall of CS. The CS and SK moves after it find both lines already
         // low, yet they are writes to the register and so belong in the list.
         m.down(line::CS);
         m.down(line::CS);
         m.down(line::SK);
     }},
    {"checkwrite", checkwrite,
     [](Moves& m, const std::array<std::uint32_t, hw::words>&) {
         for (unsigned j = 0; j < hw::words; ++j) {
             m.read_head(j);
             m.down(line::CS); // DI keeps the last address bit
             m.delay();
         }
     }},
    {"eeprd", eeprd,
     [](Moves& m, const std::array<std::uint32_t, hw::words>&) {
         for (unsigned j = 0; j < hw::words; ++j) {
             // All of a READ up to the fall of CS. What follows is where the two routines differ:
             // checkwrite lowers only CS, while this one lowers DI and SK too before it pauses.
             m.read_head(j);
             m.down(line::CS);
             m.down(line::DI);
             m.down(line::SK);
             m.delay();
         }
         // One more CS move and pause after the last word, outside the loop, though CS is already
         // low.
         m.down(line::CS);
         m.delay();
     }},
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class ExactSequence : public Transfer, public ::testing::WithParamInterface<Sequence> {};

TEST_P(ExactSequence, EveryLineChangePaceAndStatusReadInOrder) {
    // With a write cycle of 0 the poll finds the memory ready at its first look, so the number of
    // samples is fixed and the list can be exact.
    plug({}, 0);
    for (unsigned j = 0; j < hw::words; ++j) {
        eeprom[j] = 0xFFFF0000u | ((j * 0x9E37u) ^ 0x5A0Fu); // high half never sent
        mem->load(j, std::uint16_t(j * 0x0101u ^ 0x8421u));
    }
    set_greeting("Sequence greetng");
    const auto before = eeprom;
    EXPECT_EQ(GetParam().routine(), 2);

    // The image the write sends: greeting and marker put in first.
    auto image = before;
    // Builds the words from the greeting without the help of eepwr, first character in the low
    // byte: 'S' and 'e' give 0x6553 for word 224.
    for (int k = 0; k < 8; ++k)
        image[224 + k] = std::uint32_t(welcome[2 * k]) | std::uint32_t(welcome[2 * k + 1]) << 8;
    image[232] = 0x5AA5;
    Moves m{line::UPPER, {}};
    GetParam().expect(m, image);
    const std::vector<int> got = events(log->log, 0x378, de_lay_calls);
    ASSERT_NO_FATAL_FAILURE(expect_events(got, m.events));
    // Each line change a read-modify-write of the data register.
    std::size_t data_reads = 0, writes = 0;
    // Reads of the data register are set against writes to any address, so a write without its
    // read, or to another register, would upset the balance.
    for (const Access& a : log->log) {
        data_reads += !a.write && a.address == 0x378;
        writes += a.write;
    }
    EXPECT_EQ(data_reads, writes);
}

INSTANTIATE_TEST_SUITE_P(Routines, ExactSequence, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Transfer, AReadyMemoryTakesOneStatusReadPerWord) {
    plug({}, 0);
    EXPECT_EQ(eepwr(), 2);
    // The total is taken over the whole log, so it also proves that no status read happens outside
    // the polls.
    EXPECT_EQ(log->reads_of(0x379), 256u);
    for (const Instruction& in : seen())
        if (in.name == "POLL") {
            EXPECT_EQ(in.status_reads, 1u);
        }
}

struct Timeout {
    const char* name;
    std::uint64_t access_ns; // per port access
    // Both ends are allowed. The range is a single number where the count decides or the clock
    // divides evenly, and a few reads wide at the faster ports.
    std::size_t min_reads, max_reads;
};

class NeverReady : public Transfer, public ::testing::WithParamInterface<Timeout> {};

// The poll gives up only after 10000 reads and 20 ms, whichever is later; then
// CS and SK go down, EWDS goes out, and no further word is sent.
TEST_P(NeverReady, PollEndsByCountAndTimeThenDisablesWrites) {
    const Timeout& c = GetParam();
    // The first fault setting keeps the memory from ever getting ready; the list of stuck words
    // stays empty.
    plug({true, {}}, 3000, true, c.access_ns);
    eeprom[0] = 0x1234;
    EXPECT_EQ(eepwr(), 2);

    std::vector<Instruction> ins = seen();
    // EWEN, the WRITE of word 0, its poll and EWDS. A fifth instruction would mean that the write
    // went on after the timeout.
    ASSERT_EQ(ins.size(), 4u);
    EXPECT_EQ(ins[0].name, "EWEN");
    EXPECT_EQ(ins[1].name, "WRITE");
    EXPECT_EQ(ins[1].address, 0u);
    EXPECT_EQ(ins[2].name, "POLL");
    EXPECT_GE(ins[2].status_reads, c.min_reads);
    EXPECT_LE(ins[2].status_reads, c.max_reads);
    EXPECT_EQ(ins[3].name, "EWDS");
    EXPECT_EQ(log->reads_of(0x379), ins[2].status_reads);

    // CS and SK were lowered before the EWDS began.
    std::size_t poll_end = 0, reads = 0;
    // Finds the log index of the poll's last status read by counting up to the number the decoder
    // gave, so the search for writes below starts just after the poll.
    for (std::size_t i = 0; i < log->log.size(); ++i)
        if (!log->log[i].write && log->log[i].address == 0x379 && ++reads == ins[2].status_reads)
            poll_end = i;
    std::vector<std::uint8_t> after;
    for (std::size_t i = poll_end + 1; i < log->log.size() && after.size() < 3; ++i)
        if (log->log[i].write) after.push_back(log->log[i].value);
    // The poll runs at 0xF4 with only CS and the upper lines high. Lowering CS gives 0xF0,
    // lowering SK writes 0xF0 again as SK is already low, and 0xF4 is CS rising for the EWDS.
    EXPECT_EQ(after, (std::vector<std::uint8_t>{0xF0, 0xF0, 0xF4})) << "CS down, SK down, CS up";
    EXPECT_EQ(sim->data(), line::UPPER);
    EXPECT_EQ(mem->word(0), 0xFFFF);
}

// At 1 us a read, 20 ms less the 1 us hold leaves 19999 reads; at 500 ns the same time holds
// 39998. At 10 us the 20 ms are over after about 2000 reads, so the poll goes on to 10000, about
// 100 ms.
INSTANTIATE_TEST_SUITE_P(
    PortSpeeds, NeverReady,
    // The poll's 20 ms include the hold of tSV (1 us) before its first read.
    ::testing::Values(Timeout{"simulated_1us", 1000, 19999, 19999}, // time decides
                      Timeout{"fast_100ns", 100, 199980, 199990},   // time decides
                      Timeout{"quick_500ns", 500, 39990, 39998},    // time decides
                      Timeout{"slow_10us", 10000, 10000, 10000}),   // count decides
    [](const ::testing::TestParamInfo<Timeout>& i) { return std::string(i.param.name); });

TEST_F(Transfer, WriteWithoutEnableChangesNothing) {
    plug();
    mem->load(40, 0x4040);
    // Sends a WRITE with no EWEN before it. The fall of CS at the end is where a write cycle would
    // start.
    auto raw_write = [](unsigned address, std::uint16_t data) {
        WriteCommand();
        send_field(address, 8);
        send_field(data, 16);
        lower_line(line::CS);
        lower_line(line::DI);
    };
    raw_write(40, 0x0001);
    raise_line(line::CS);
    // 5000 reads at 1 us each are 5 ms, longer than the 3 ms write cycle, so a cycle wrongly
    // started would be over before the word is checked.
    for (int i = 0; i < 5000; ++i)
        sample_do();
    lower_line(line::CS);
    EXPECT_EQ(mem->word(40), 0x4040);
    EXPECT_EQ(mem->cycles_completed(), 0u);

    // After a whole-memory write the memory is write-disabled again.
    eepwr();
    EXPECT_FALSE(mem->write_enabled());
    raw_write(41, 0x0002);
    // The reads only let simulated time pass; their values do not matter.
    for (int i = 0; i < 5000; ++i)
        sample_do();
    // The word must still hold what eepwr put there from the image, not the 0x0002 just sent.
    EXPECT_EQ(mem->word(41), eeprom[41]);
}

TEST_F(Transfer, NoPagerReadsAllOnes) {
    plug({}, 3000, false);
    // A filler other than 0xFFFF, so the ones found afterwards must come from the read.
    eeprom.fill(0x1234);
    eeprd();
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], 0xFFFFu) << j;
    checkwrite();
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(write_check[j], 0xFFFFu) << j;
    // DO floats high, so every poll looks ready at once.
    log->log.clear();
    eepwr();
    EXPECT_EQ(log->reads_of(0x379), 256u);
}

TEST_F(Transfer, StuckWordKeepsItsOldContent) {
    plug({false, {13}}, 0);
    // Loaded after plug(), which makes a new memory. The old content differs from the 0xC00D that
    // the write sends to word 13.
    mem->load(13, 0x1313);
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = 0xC000 + j;
    eepwr();
    checkwrite();
    for (unsigned j = 0; j < hw::words; ++j) {
        if (j == 13)
            EXPECT_EQ(write_check[j], 0x1313u);
        else
            ASSERT_EQ(write_check[j], eeprom[j]) << j;
    }
}

struct GreetingCase {
    const char* name;
    std::array<std::uint32_t, 8> words; // image words 224 to 231
    std::string welcome;                // 16 bytes expected
    std::string field;                  // columns 29 to 45 of row 16 afterwards
};

class Greeting : public Transfer, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(Greeting, TakenFromTheImageAndShownUpToTheFirstZero) {
    const GreetingCase& c = GetParam();
    // The field is first filled with '#' in the default colour, with a bar just past its end. The
    // colour is changed only afterwards, so a cell written by take_greeting() can be told by its
    // attribute as well as its character. No adapter is plugged in: the greeting goes from the
    // image to the screen.
    gotoxy(29, 16);
    stdputs("################|");
    textattr(0x1E);
    for (int k = 0; k < 8; ++k)
        eeprom[224 + k] = c.words[k];
    take_greeting();
    EXPECT_EQ(std::string(welcome.begin(), welcome.end()), c.welcome);
    // Screen columns count from 1 and the string from 0, so column 29 is index 28; the 17
    // characters take in the bar.
    EXPECT_EQ(screen().row_text(16).substr(28, 17), c.field);
    for (std::size_t i = 0; i < 16; ++i) {
        // Cells before the first zero byte count as written. With "Hi" the zero is at index 2, so
        // only cells 0 and 1 change; with no zero, find() gives npos, which is above every index,
        // and all sixteen do.
        bool written = i < c.welcome.size() && c.welcome.find('\0') > i;
        EXPECT_EQ(screen().at(int(29 + i), 16).attr, written ? 0x1E : 7) << i;
    }
    EXPECT_EQ(screen().at(45, 16).ch, '|') << "nothing past the sixteenth character";
}

// In the short case 0x5A59 lies beyond the zero: 'Y' and 'Z' still reach welcome, but not the
// screen. Strings with zeros inside are built with an explicit length of 16, as a plain literal
// would end at its first zero.
INSTANTIATE_TEST_SUITE_P(
    Words, Greeting,
    ::testing::Values(
        GreetingCase{"full",
                     {0x4241, 0x4443, 0x4645, 0x4847, 0x4A49, 0x4C4B, 0x4E4D, 0x504F},
                     "ABCDEFGHIJKLMNOP",
                     "ABCDEFGHIJKLMNOP|"},
        GreetingCase{"short",
                     {0x6948, 0, 0, 0, 0, 0, 0, 0x5A59},
                     std::string("Hi\0\0\0\0\0\0\0\0\0\0\0\0YZ", 16),
                     "Hi##############|"},
        GreetingCase{"odd_length",
                     {0x6548, 0x6C6C, 0x006F, 0, 0, 0, 0, 0},
                     std::string("Hello\0\0\0\0\0\0\0\0\0\0\0", 16),
                     "Hello###########|"},
        GreetingCase{
            "all_zero", {0, 0, 0, 0, 0, 0, 0, 0}, std::string(16, '\0'), "################|"},
        GreetingCase{"high_half_ignored",
                     {0xFFFF4241, 0x4443, 0x4645, 0x4847, 0x4A49, 0x4C4B, 0x4E4D, 0x504F},
                     "ABCDEFGHIJKLMNOP",
                     "ABCDEFGHIJKLMNOP|"}),
    [](const ::testing::TestParamInfo<GreetingCase>& i) { return std::string(i.param.name); });

TEST_F(Transfer, GreetingSurvivesTheRoundTrip) {
    plug({}, 0);
    set_greeting("AB cd 12 ~!@#$%^");
    eepwr();
    EXPECT_EQ(mem->word(224), 0x4241);
    EXPECT_EQ(mem->word(231), 0x5E25); // '%' low, '^' high
    // Emptied so that an old greeting cannot pass for one read back; the image is filled again by
    // eeprd, but welcome only by take_greeting().
    welcome.fill(0);
    eeprd();
    EXPECT_EQ(std::string(welcome.begin(), welcome.end()), std::string(16, '\0'))
        << "reading alone does not take the greeting";
    take_greeting();
    EXPECT_EQ(std::string(welcome.begin(), welcome.end()), "AB cd 12 ~!@#$%^");
    EXPECT_EQ(screen().row_text(16).substr(28, 16), "AB cd 12 ~!@#$%^");
}

// The parallel port on a bus that says it batches: the port reads each sample
// at once, so READs queued in groups of words before one resolve reach the
// port in exactly the order of one word at a time.
class Grouping final : public Bus {
  public:
    void raise(std::uint8_t mask) override { port().raise(mask); }
    void lower(std::uint8_t mask) override { port().lower(mask); }
    void clear() override { port().clear(); }
    bool sample_do() override { return port().sample_do(); }
    bool sample_loop() override { return port().sample_loop(); }
    std::size_t queue_do() override { return port().queue_do(); }
    void resolve() override {
        // Counts the groups, since the link resolves once for each.
        ++resolves;
        port().resolve();
    }
    bool sampled(std::size_t index) const override { return parallel_port_bus().sampled(index); }
    // 192 samples hold 12 words of 16, so 256 words take 22 groups. With the dummy bit checked a
    // word has 17 samples, 11 words fit, and it takes 24.
    std::size_t batch_samples() const override { return 192; }
    void hold(BusPhase phase) override { port().hold(phase); }
    std::uint64_t now_us() override { return port().now_us(); }
    unsigned resolves = 0;

  private:
    static Bus& port() { return parallel_port_bus(); }
};

struct OrderCase {
    const char* name;
    int (*routine)();
    bool answer_check;
    unsigned groups;
};

const OrderCase order_cases[] = {
    {"eeprd", eeprd, false, 22},
    {"eeprd_checked", eeprd, true, 24},
    {"checkwrite", checkwrite, false, 22},
    {"checkwrite_checked", checkwrite, true, 24},
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupedOnThePort : public Transfer, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(GroupedOnThePort, EveryAccessInTheOrderOfOneWordAtATime) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(parallel_port_bus().batch_samples(), 1u) << "the port's own bus resolves each word";
    // Runs the routine on a newly built adapter with the same memory content, so two runs can
    // differ only by their bus. A null bus means the parallel port's own. The result is returned
    // as a copy, so the second run cannot change the first one's words.
    auto run = [&](Bus* b) {
        plug();
        parallel_port_bus().reset(); // its holds on this adapter's clock
        for (unsigned j = 0; j < hw::words; ++j)
            mem->load(j, std::uint16_t(j * 0x3B1Du ^ 0xC3A5u));
        set_bus(b);
        std::optional<AnswerCheck> check;
        if (c.answer_check) check.emplace();
        c.routine();
        set_bus(nullptr);
        return c.routine == eeprd ? eeprom : write_check;
    };
    const auto one_by_one = run(nullptr);
    // A copy is needed, because the next run replaces the recorder and its log.
    const std::vector<Access> plain = log->log;
    Grouping grouping;
    const auto grouped = run(&grouping);
    EXPECT_EQ(grouping.resolves, c.groups);
    EXPECT_EQ(grouped, one_by_one);
    // Equal results could both be wrong, so the words are also checked against what was loaded:
    // word 1, for one, is 0xF8B8.
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(grouped[j], std::uint16_t(j * 0x3B1Du ^ 0xC3A5u)) << "word " << j;
    // Must hold before the loop, which uses one index for both logs.
    ASSERT_EQ(log->log.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const Access &a = plain[i], &g = log->log[i];
        // Comparing the de_lay count as well shows that the pauses fall between the same accesses,
        // not only that the accesses match.
        ASSERT_TRUE(a.write == g.write && a.address == g.address && a.value == g.value &&
                    a.de_lays == g.de_lays)
            << "access " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, GroupedOnThePort, ::testing::ValuesIn(order_cases),
                         [](const ::testing::TestParamInfo<OrderCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
} // namespace pager::test
