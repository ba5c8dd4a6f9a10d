// The simulated 93C66 (x16) on its own pins: start bit, opcodes, READ with its
// dummy 0 and sequential read, the EWEN latch, self-timed write cycles with
// busy/ready on DO, ERASE/ERAL/WRAL, and the faults.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hw/hardware.h"
#include "sim/eeprom93c66.h"
#include "violations.h"

namespace pager {
namespace {

// Drives the part's pins one change per microsecond (t counts microseconds),
// within every limit of the fast class.
struct Pins {
    Eeprom93C66& m;
    std::uint64_t t = 0;
    bool cs = false, sk = false, di = false;

    void set(bool c, bool k, bool d) {
        cs = c, sk = k, di = d;
        m.drive(c, k, d, ++t * 1000);
    }
    bool dout() { return m.sample_do(++t * 1000); }
    void select() { set(true, false, di); }
    void deselect() { set(false, false, di); }
    // One bit: DI set with SK low, then a rise and a fall. Returns DO as it
    // stood between the rise and the fall.
    bool clock(bool bit) {
        set(cs, false, bit);
        set(cs, true, bit);
        bool high = dout();
        set(cs, false, bit);
        return high;
    }
    void send(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            clock(v >> i & 1);
    }
    void bits(const std::string& s) {
        for (char c : s)
            clock(c == '1');
    }
    // A whole instruction: start bit, opcode, address [, data], CS down.
    void instr(unsigned opcode, unsigned address, int data = -1) {
        select();
        clock(true);
        send(opcode, 2);
        send(address, 8);
        if (data >= 0) send(unsigned(data), 16);
        deselect();
    }
    std::uint16_t receive() {
        std::uint16_t w = 0;
        for (int i = 0; i < 16; ++i) {
            clock(false);
            w = std::uint16_t(w << 1 | dout()); // sampled after the fall
        }
        return w;
    }
    void ewen() { instr(0, 0xC0); }
    void ewds() { instr(0, 0x00); }
    void wait(std::uint64_t us) { t += us; }
    // Past a write cycle, and the part looked at so that it notices.
    void settle() {
        wait(Eeprom93C66::default_write_cycle_us);
        dout();
    }
};

class Memory : public ::testing::Test {
  protected:
    Eeprom93C66 part;
    Pins pins{part};
    std::uint16_t read(unsigned address) {
        pins.select();
        pins.clock(true);
        pins.send(2, 2);
        pins.send(address, 8);
        std::uint16_t w = pins.receive();
        pins.deselect();
        return w;
    }
};

TEST_F(Memory, ReadGivesDummyZeroThenBitsOnTheRisesAndRunsOn) {
    part.load(5, 0xA5C3);
    part.load(6, 0x0F0F);
    part.load(255, 0x1234);
    part.load(0, 0xBEEF);

    pins.select();
    EXPECT_TRUE(pins.dout()) << "DO released before the instruction";
    pins.bits("000"); // leading zeros before the start bit are ignored
    pins.bits("1"
              "10"
              "0000010");
    EXPECT_TRUE(pins.dout());
    EXPECT_FALSE(pins.clock(true)) << "dummy 0 right after the rise of A0";
    EXPECT_FALSE(pins.dout()) << "and held after the fall";
    // Each data bit is on DO already between its rise and its fall.
    std::uint16_t w = 0;
    for (int i = 0; i < 16; ++i)
        w = std::uint16_t(w << 1 | pins.clock(false));
    EXPECT_EQ(w, 0xA5C3);
    EXPECT_EQ(pins.receive(), 0x0F0F) << "sequential read goes on with the next word";
    pins.deselect();
    EXPECT_TRUE(pins.dout()) << "DO released with CS low";

    pins.select();
    pins.clock(true);
    pins.send(2, 2);
    pins.send(255, 8);
    EXPECT_EQ(pins.receive(), 0x1234);
    EXPECT_EQ(pins.receive(), 0xBEEF) << "the address wraps from 255 to 0";
    pins.deselect();
}

TEST_F(Memory, WriteNeedsTheEnableLatchClearAtPowerUp) {
    EXPECT_FALSE(part.write_enabled());
    pins.instr(1, 7, 0x1234);
    EXPECT_FALSE(part.busy());
    pins.select();
    EXPECT_TRUE(pins.dout()) << "no cycle, so no busy status";
    pins.deselect();
    pins.wait(10000);
    EXPECT_EQ(read(7), 0xFFFF);
    EXPECT_EQ(part.cycles_completed(), 0u);

    pins.ewen();
    EXPECT_TRUE(part.write_enabled());
    pins.instr(1, 7, 0x1234);
    pins.wait(3000);
    EXPECT_EQ(read(7), 0x1234);

    pins.ewds();
    EXPECT_FALSE(part.write_enabled());
    pins.instr(1, 7, 0x5555);
    pins.wait(10000);
    EXPECT_EQ(read(7), 0x1234);
}

TEST_F(Memory, WriteCycleStartsAtCsFallAndShowsBusyThenReady) {
    part.load(9, 0x0000);
    pins.ewen();
    pins.select();
    pins.clock(true);
    pins.send(1, 2);
    pins.send(9, 8);
    pins.send(0xC0DE, 16);
    pins.wait(50000); // CS still high: nothing started yet
    EXPECT_FALSE(part.busy());
    pins.deselect();
    const std::uint64_t fall = pins.t;
    EXPECT_TRUE(part.busy());
    EXPECT_TRUE(pins.dout()) << "CS low: DO released even while busy";
    pins.select();
    EXPECT_FALSE(pins.dout()) << "CS high again: busy";
    EXPECT_EQ(part.word(9), 0x0000) << "stored only at the end of the cycle";
    // Instructions are not taken while busy, and each start bit sent then is
    // a breach of the write cycle.
    test::ExpectViolations lost;
    pins.clock(true);
    pins.send(2, 2);
    pins.send(9, 8);
    EXPECT_FALSE(pins.dout());
    pins.deselect();
    pins.instr(1, 10, 0x1111);

    pins.select();
    while (!pins.dout())
        ASSERT_LT(pins.t - fall, 4000u);
    EXPECT_GE(pins.t - fall, Eeprom93C66::default_write_cycle_us);
    EXPECT_EQ(part.word(9), 0xC0DE) << "auto-erase: the word simply replaced";
    EXPECT_TRUE(pins.dout()) << "stays ready";
    pins.deselect();
    pins.wait(5000);
    EXPECT_EQ(read(10), 0xFFFF) << "the WRITE sent while busy was ignored";
    EXPECT_EQ(part.cycles_completed(), 1u);
    EXPECT_EQ(part.violations(Violation::busy), 2u) << "the READ and the WRITE";
    EXPECT_EQ(part.violations(), 2u);
    EXPECT_EQ(lost.seen(), 2u);
}

// The ready status lasts until the next start bit: a host may go on with
// another instruction without lowering CS.
TEST_F(Memory, AStartBitAfterReadyBeginsTheNextInstructionUnderTheSameSelect) {
    part.load(21, 0x2121);
    pins.ewen();
    pins.instr(1, 20, 0x2020);
    pins.select();
    EXPECT_FALSE(pins.dout()) << "busy";
    pins.wait(Eeprom93C66::default_write_cycle_us);
    EXPECT_TRUE(pins.dout()) << "ready";
    pins.bits("00"); // zeros while ready are no start bit
    EXPECT_TRUE(pins.dout());
    pins.clock(true);
    pins.send(2, 2);
    pins.send(20, 8);
    EXPECT_FALSE(pins.dout()) << "the READ's dummy 0";
    EXPECT_EQ(pins.receive(), 0x2020);
    EXPECT_EQ(pins.receive(), 0x2121);
    pins.deselect();
}

TEST_F(Memory, IncompleteInstructionsDoNothing) {
    pins.ewen();
    // CS falls after ten of the sixteen data bits.
    pins.select();
    pins.clock(true);
    pins.send(1, 2);
    pins.send(3, 8);
    pins.send(0x3FF, 10);
    pins.deselect();
    EXPECT_FALSE(part.busy());
    // An ERASE cut short in its address.
    pins.select();
    pins.clock(true);
    pins.send(3, 2);
    pins.send(3, 4);
    pins.deselect();
    EXPECT_FALSE(part.busy());
    EXPECT_EQ(read(3), 0xFFFF);
}

TEST_F(Memory, EraseEraseAllAndWriteAll) {
    for (unsigned n = 0; n < hw::words; ++n)
        part.load(n, std::uint16_t(n));
    pins.ewen();
    pins.instr(3, 17); // ERASE
    pins.wait(3000);
    EXPECT_EQ(read(17), 0xFFFF);
    EXPECT_EQ(read(18), 18);

    pins.instr(0, 0x40, 0x4321); // WRAL
    pins.wait(3000);
    for (unsigned n : {0u, 17u, 128u, 255u})
        EXPECT_EQ(read(n), 0x4321) << n;

    pins.instr(0, 0x80); // ERAL
    pins.wait(3000);
    for (unsigned n : {0u, 1u, 200u, 255u})
        EXPECT_EQ(read(n), 0xFFFF) << n;
    EXPECT_EQ(part.cycles_completed(), 3u);

    pins.ewds();
    pins.instr(0, 0x40, 0x0000);
    pins.wait(3000);
    EXPECT_EQ(read(0), 0xFFFF) << "WRAL needs EWEN too";
}

TEST(MemoryFaults, NeverReadyStaysBusyAndStoresNothing) {
    Eeprom93C66 part(nullptr, EepromFaults{true, {}});
    Pins pins{part};
    pins.ewen();
    pins.instr(1, 0, 0x1234);
    pins.wait(1'000'000);
    pins.select();
    EXPECT_FALSE(pins.dout());
    pins.deselect();
    EXPECT_EQ(part.word(0), 0xFFFF);
}

TEST(MemoryFaults, StuckWordKeepsItsContentThroughEveryKindOfWrite) {
    Eeprom93C66 part(nullptr, EepromFaults{false, {4, 200}});
    part.load(4, 0x0404);
    Pins pins{part};
    pins.ewen();
    pins.instr(1, 4, 0x9999);
    pins.settle();
    pins.instr(1, 5, 0x9999);
    pins.settle();
    EXPECT_EQ(part.word(4), 0x0404);
    EXPECT_EQ(part.word(5), 0x9999);
    pins.instr(0, 0x80); // ERAL
    pins.settle();
    EXPECT_EQ(part.word(4), 0x0404);
    EXPECT_EQ(part.word(5), 0xFFFF);
    pins.instr(0, 0x40, 0x7777); // WRAL
    pins.settle();
    EXPECT_EQ(part.word(4), 0x0404);
    EXPECT_EQ(part.word(200), 0xFFFF);
    EXPECT_EQ(part.word(201), 0x7777);
}

TEST(MemoryStore, WordsLittleEndianInTheStoreAndACycleUnderWayFinishes) {
    std::array<std::uint8_t, hw::bytes> store;
    store.fill(0xFF);
    {
        Eeprom93C66 part(store.data());
        Pins pins{part};
        pins.ewen();
        pins.instr(1, 3, 0x1234);
        pins.wait(3000);
        pins.select(); // the cycle ends when the part is next looked at
        EXPECT_TRUE(pins.dout());
        pins.deselect();
        EXPECT_EQ(store[6], 0x34);
        EXPECT_EQ(store[7], 0x12);
        pins.instr(1, 255, 0xABCD);
        EXPECT_EQ(store[510], 0xFF) << "not before the cycle ends";
    }
    // The pager keeps power when the program ends: the cycle completes.
    EXPECT_EQ(store[510], 0xCD);
    EXPECT_EQ(store[511], 0xAB);
}

// The other parts of the family, as a pager with a replaced memory has them:
// the dummy 0 after the part's own last address bit, the cells of its
// organisation, the top address bit of a 93C56 or 93C76 ignored.
struct FamilyCase {
    const char* name;  // as --sim-memory takes it
    int address_bits;  // of a READ, WRITE and EWEN
    int data_bits;     // a cell's
    unsigned cells;    // distinct cells
    std::size_t bytes; // of the store
};
const FamilyCase family_cases[] = {
    {"93c46", 6, 16, 64, 128},       {"93c46-x8", 7, 8, 128, 128},    {"93c56", 8, 16, 128, 256},
    {"93c56-x8", 9, 8, 256, 256},    {"93c66", 8, 16, 256, 512},      {"93c66-x8", 9, 8, 512, 512},
    {"93c76", 10, 16, 512, 1024},    {"93c76-x8", 11, 8, 1024, 1024}, {"93c86", 10, 16, 1024, 2048},
    {"93c86-x8", 11, 8, 2048, 2048},
};

class Family : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(Family, TakesItsAddressFieldAndCellsAsItsDataSheetGives) {
    const FamilyCase& c = GetParam();
    const auto g = geometry_named(c.name);
    ASSERT_TRUE(g);
    EXPECT_EQ(geometry_name(*g), c.name);
    EXPECT_EQ(g->bytes(), c.bytes);
    std::vector<std::uint8_t> store(c.bytes, 0xFF);
    Eeprom93C66 part(store.data(), {}, Eeprom93C66::default_write_cycle_us, &hw::fast, *g);
    Pins pins{part};
    const unsigned top = (1u << c.address_bits) - 1; // every address bit set
    const std::uint16_t value = c.data_bits == 8 ? 0x5A : 0xA55A;

    // EWEN and a WRITE of the last address, in the part's own address field.
    auto instr = [&](unsigned opcode, unsigned address, int data) {
        pins.select();
        pins.clock(true);
        pins.send(opcode, 2);
        pins.send(address, c.address_bits);
        if (data >= 0) pins.send(unsigned(data), c.data_bits);
        pins.deselect();
    };
    instr(0, 3u << (c.address_bits - 2), -1);
    instr(1, top, value);
    pins.settle();
    EXPECT_EQ(part.word(c.cells - 1), value) << "the top address bits beyond the cells ignored";
    const std::size_t width = std::size_t(c.data_bits / 8);
    EXPECT_EQ(store[c.bytes - 1], value >> (8 * (width - 1)) & 0xFF) << "the last cell's bytes";

    // READ: DO stays released through the address field; the dummy 0 comes
    // right after its last bit, then the cell's bits.
    pins.select();
    pins.clock(true);
    pins.send(2, 2);
    for (int bit = c.address_bits - 1; bit > 0; --bit)
        ASSERT_TRUE(pins.clock(true)) << "released before the last address bit";
    EXPECT_FALSE(pins.clock(true)) << "the dummy 0 after address bit " << c.address_bits;
    std::uint16_t w = 0;
    for (int i = 0; i < c.data_bits; ++i)
        w = std::uint16_t(w << 1 | pins.clock(false));
    EXPECT_EQ(w, value);
    pins.deselect();
    // The same address without its top bit: the same cell on a part with
    // fewer cells than its field can name, a blank one on the others.
    pins.select();
    pins.clock(true);
    pins.send(2, 2);
    pins.send(top >> 1, c.address_bits);
    w = 0;
    for (int i = 0; i < c.data_bits; ++i)
        w = std::uint16_t(w << 1 | pins.clock(false));
    pins.deselect();
    const bool folds = c.cells < top + 1u;
    EXPECT_EQ(w, folds ? value : (1u << c.data_bits) - 1) << "the top bit ignored: " << folds;
}

INSTANTIATE_TEST_SUITE_P(Parts, Family, ::testing::ValuesIn(family_cases),
                         [](const ::testing::TestParamInfo<FamilyCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(Family, NamesNoOtherPart) {
    for (const char* bad : {"", "93c66x8", "93C66", "93c57", "93c66-x16", "24c02"})
        EXPECT_FALSE(geometry_named(bad)) << bad;
}

} // namespace
} // namespace pager
