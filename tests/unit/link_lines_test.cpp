// The moves of the bus: every line change one read-modify-write of the data
// register that leaves the other seven bits as read; DO sampled from status
// bit 5 alone; the upper lines in order; the port cleared without a read.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "bus_log.h"
#include "link/link.h"

namespace pager::test {
namespace {

// Drives the link's smallest moves, from one line change up to a received word, and checks the
// port accesses they leave in a recording. A test presets the fake data or status register, clears
// the log, calls one link routine and then reads the log by index, so a missed clear would shift
// the accesses it looks at. Clearing the log leaves the count of de_lay calls running. One test
// puts its own port in place of the registers, to serve DO as a stream of bits.
class Lines : public OnRegisters {
  protected:
    // The values written to the data register, in order.
    std::vector<std::uint8_t> writes() const {
        std::vector<std::uint8_t> v;
        // Reads are left out, so the result shows only the levels put on the lines; tests that
        // care about the reads check the size of the log as well.
        for (const Access& a : log.log)
            if (a.write) v.push_back(a.value);
        return v;
    }
};

TEST_F(Lines, RaiseAndLowerChangeOneBitAndKeepTheRest) {
    // Between them the start values meet each bit both high and low. A bit already at the wanted
    // level still costs a read and a write: raising bit 0 of 0xFF writes 0xFF again, while raising
    // bit 1 of 0xA5 writes 0xA7.
    for (std::uint8_t start : {0x00, 0xFF, 0xA5, 0x5A, 0xF0}) {
        for (int bit = 0; bit < 8; ++bit) {
            const auto m = std::uint8_t(1u << bit);
            for (bool up : {true, false}) {
                regs.data = start;
                log.log.clear();
                up ? raise_line(m) : lower_line(m);
                const std::uint8_t want = up ? std::uint8_t(start | m) : std::uint8_t(start & ~m);
                ASSERT_EQ(log.log.size(), 2u);
                EXPECT_FALSE(log.log[0].write);
                EXPECT_EQ(log.log[0].address, 0x378);
                EXPECT_TRUE(log.log[1].write);
                EXPECT_EQ(log.log[1].address, 0x378);
                EXPECT_EQ(log.log[1].value, want)
                    << "start " << int(start) << " bit " << bit << (up ? " up" : " down");
            }
        }
    }
}

TEST_F(Lines, PutBitIsOneReadAndOneWriteEitherWay) {
    for (bool b : {true, false, true, true, false}) {
        // Put back before each bit, so a result cannot come from the bit before. Only DI, bit 0,
        // may differ afterwards: 0xF7 for a 1, and 0xF6 written again for a 0.
        regs.data = 0xF6;
        log.log.clear();
        put_bit(b);
        ASSERT_EQ(log.log.size(), 2u);
        EXPECT_EQ(regs.data, b ? 0xF7 : 0xF6);
    }
}

TEST_F(Lines, SampleDoReadsStatusBitFiveOnly) {
    struct Case {
        std::uint8_t status;
        bool expect;
    };
    // The values come in pairs that tell bit 5 from its neighbours: 0x20 and 0xDF are complements,
    // while 0x10 and 0x30, or 0x87 and 0xA7, differ in bit 5 alone.
    for (Case c : {Case{0x20, true}, Case{0xDF, false}, Case{0x30, true}, Case{0x10, false},
                   Case{0xFF, true}, Case{0x00, false}, Case{0x87, false}, Case{0xA7, true}}) {
        regs.status = c.status;
        log.log.clear();
        EXPECT_EQ(sample_do(), c.expect) << "status " << int(c.status);
        ASSERT_EQ(log.log.size(), 1u);
        EXPECT_EQ(log.log[0].address, 0x379);
        EXPECT_FALSE(log.log[0].write);
    }
}

TEST_F(Lines, PulsesAndTheirPacing) {
    regs.data = 0xF0;
    clock_pulse();
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0xF8, 0xF0}));
    // Four accesses are two read-modify-writes, so index 2 is the read that begins the fall of SK,
    // and its de_lays is the count reached while SK was high.
    ASSERT_EQ(log.log.size(), 4u);
    // de_lay once while SK is high and once after it fell.
    EXPECT_EQ(log.log[2].de_lays, 1u);
    EXPECT_EQ(de_lay_calls, 2u);

    // The de_lay count is not reset here, so a total still at 2 below means the bare pulse added
    // none.
    log.log.clear();
    bare_clock_pulse();
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0xF8, 0xF0}));
    EXPECT_EQ(log.log.size(), 4u);
    EXPECT_EQ(de_lay_calls, 2u); // no pacing at all
}

TEST_F(Lines, SendPutsTheBitBeforeTheClockAndReceiveSamplesAfterTheFall) {
    regs.data = 0x00;
    send_bit(true);
    // DI is up at 0x01 before SK rises at 0x09, and it is still up after SK falls, so the bit is
    // steady over the whole clock.
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x01, 0x09, 0x01}));
    EXPECT_EQ(log.log.size(), 6u);

    log.log.clear();
    bool got = receive_bit();
    EXPECT_TRUE(got);
    // Two read-modify-writes make the pulse, and the fifth access is the sample. Index 3 is the
    // write that lowers SK, so DO is looked at only after the fall.
    ASSERT_EQ(log.log.size(), 5u);
    EXPECT_EQ(log.log[3].value, 0x01); // SK low again, DI untouched
    EXPECT_EQ(log.log[4].address, 0x379);
}

TEST_F(Lines, FieldsGoOutMostSignificantBitFirst) {
    struct Case {
        std::uint32_t value;
        int width;
    };
    for (Case c : {Case{0x00, 8}, Case{0xFF, 8}, Case{0x80, 8}, Case{0x01, 8}, Case{0xC0, 8},
                   Case{0x8001, 16}, Case{0x5AA5, 16}, Case{0xFFFF, 16}}) {
        regs.data = 0xF4; // CS high, as inside an instruction
        log.log.clear();
        send_field(c.value, c.width);
        // The decoder is told that CS is already high, so the field makes one frame though the log
        // holds no CS rise.
        Decoded d = decode(log.log, 0x378, 0xF4);
        ASSERT_EQ(d.frames.size(), 1u);
        const std::vector<bool>& got = d.frames[0].di;
        ASSERT_EQ(got.size(), std::size_t(c.width));
        // Bit i sits width - 1 - i places up: for 0xC0 in 8 bits, i = 0 shifts by 7 and expects 1,
        // and i = 2 shifts by 5 and expects 0.
        for (int i = 0; i < c.width; ++i)
            EXPECT_EQ(got[std::size_t(i)], bool(c.value >> (c.width - 1 - i) & 1))
                << "value " << c.value << " bit " << i;
        EXPECT_TRUE(d.faults.empty());
        // A bit takes three line changes, DI, SK up and SK down, of two accesses each: 48 accesses
        // for 8 bits and 96 for 16.
        EXPECT_EQ(log.log.size(), std::size_t(6 * c.width));
    }
}

// DO served bit by bit on each status read.
class DoStream final : public PortIO {
  public:
    std::uint8_t in(std::uint16_t address) override {
        // Other addresses give back the last data byte, which the read-modify-write of a line
        // change needs, and they use up no DO bit.
        if (address != 0x379) return data;
        bool bit = !bits.empty() && bits.front();
        if (!bits.empty()) bits.pop_front();
        return bit ? 0x20 : 0xDF; // every other status bit opposite to DO
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        if (address == 0x378) data = value;
    }
    std::uint64_t now_us() override { return 0; }
    std::deque<bool> bits;
    std::uint8_t data = 0;
};

TEST_F(Lines, ReceiveWordTakesSixteenSamplesMostSignificantFirst) {
    DoStream stream;
    set_ports(&stream);
    for (std::uint32_t w : {0x0000u, 0xFFFFu, 0xA5C3u, 0x8001u, 0x1234u}) {
        stream.bits.clear();
        for (int i = 15; i >= 0; --i)
            stream.bits.push_back(w >> i & 1);
        stream.bits.push_back(true); // a 17th bit that must not be taken
        EXPECT_EQ(receive_word(), w);
        // The one bit left over proves exactly sixteen status reads. 0x0000, 0xFFFF and 0x8001
        // read the same in both directions, so it is 0xA5C3 and 0x1234 that prove the order.
        EXPECT_EQ(stream.bits.size(), 1u);
    }
}

TEST_F(Lines, UpperLinesInOrderAndThePortClearedWithoutARead) {
    regs.data = 0x0D;
    raise_upper_lines();
    // Lowest line first, one write a line, with the low half 0x0D carried through. Lowering below
    // uses the same order, not the reverse.
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x1D, 0x3D, 0x7D, 0xFD}));
    EXPECT_EQ(log.log.size(), 8u);
    log.log.clear();
    lower_upper_lines();
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0xED, 0xCD, 0x8D, 0x0D}));

    for (std::uint8_t start : {0xFF, 0x00}) {
        regs.data = start;
        log.log.clear();
        clear_port();
        ASSERT_EQ(log.log.size(), 1u) << "even a register already 0 is written";
        EXPECT_TRUE(log.log[0].write);
        EXPECT_EQ(log.log[0].address, 0x378);
        EXPECT_EQ(log.log[0].value, 0);
    }
}

TEST_F(Lines, DelayReturnsAtOnceAndCounts) {
    de_lay(2);
    de_lay(0xFFFF);
    EXPECT_EQ(de_lay_calls, 2u);
    EXPECT_TRUE(log.log.empty());
    // Made nonzero first, so that the zero after reset_link() shows a real clearing.
    write_check[7] = 9;
    reset_link();
    EXPECT_EQ(de_lay_calls, 0u);
    EXPECT_EQ(write_check[7], 0u);
    EXPECT_EQ(lptdata, 0);
}

} // namespace
} // namespace pager::test
