// The CH347's SPI engine as the back end speaks to it: commands framed by
// their headers, answers split by theirs, the clock chosen for a class of
// part and firmware, and the pager memory's selections as SPI bytes, run
// through the emulated chip with the simulated 93C66 behind it (every AC
// limit of the slow class kept), for both places the engine may read MISO.
#include <gtest/gtest.h>

#include <vector>

#include "ch347/protocol.h"
#include "ch347/spi_rig.h"
#include "link/link.h"
#include "sim/eeprom93c66.h"
#include "violations.h"

namespace pager::ch347 {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Ch347Protocol, CommandsCarryTheirLengthLowByteFirst) {
    Bytes out;
    put_info(out);
    put_cs(out, true);
    put_cs(out, false);
    const Bytes data(300, 0xA5);
    put_transfer(out, data.data(), data.size());
    ASSERT_EQ(out.size(), 4u + 13u + 13u + 303u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xCA, 0x01, 0x00, 0x00}));
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), (Bytes{0xC1, 0x0A, 0x00, 0x80}));
    EXPECT_EQ(out[17 + 3], 0xC0);
    EXPECT_EQ(Bytes(out.begin() + 30, out.begin() + 33), (Bytes{0xC2, 0x2C, 0x01}));
}

TEST(Ch347Protocol, AnswersAreSplitByTheirOwnHeaders) {
    const Bytes two{0xC0, 0x01, 0x00, 0x00, 0xC2, 0x02, 0x00, 0x12, 0x34};
    auto a = split(two.data(), two.size());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ((*a)[0].command, 0xC0);
    EXPECT_EQ((*a)[1].data, (Bytes{0x12, 0x34}));
    // An answer cut short (the chip lost its place) is no answer.
    EXPECT_FALSE(split(two.data(), two.size() - 1));
    EXPECT_FALSE(split(two.data(), 2));
    const Bytes info{0xCA, 0x04, 0x00, 0x41, 0x03, 0, 0};
    EXPECT_EQ(version_of(split(info.data(), info.size())->front()), 0x0341);
}

struct ClockCase {
    const char* name;
    const hw::Timing* part;
    Firmware fw;
    bool holds;
    std::uint32_t hz;
    bool slow_base;
};

TEST(Ch347Protocol, TheClockIsTheFastestThatHoldsTheClassOnThisFirmware) {
    const ClockCase cases[] = {
        {"slow part, old firmware: 468.75 kHz is too fast",
         &hw::slow,
         {false, 0x0240},
         false,
         0,
         false},
        {"slow part, firmware 0x341: the slower base",
         &hw::slow,
         {false, 0x0341},
         true,
         218'750,
         true},
        {"slow part, CH347F", &hw::slow, {true, 0x0100}, true, 218'750, true},
        {"fast part, old firmware: 1.875 MHz", &hw::fast, {false, 0x0240}, true, 1'875'000, false},
        {"fast part, new firmware: still the 60 MHz base",
         &hw::fast,
         {false, 0x0544},
         true,
         1'875'000,
         false},
    };
    for (const ClockCase& c : cases) {
        const auto clock = clock_for(*c.part, c.fw);
        ASSERT_EQ(clock.has_value(), c.holds) << c.name;
        if (!clock) continue;
        EXPECT_EQ(clock->hz, c.hz) << c.name;
        EXPECT_EQ(clock->slow_base, c.slow_base) << c.name;
        EXPECT_LE(clock->hz, c.part->sk_max_hz) << c.name;
        const Bytes cfg = config_bytes(*clock);
        EXPECT_EQ(cfg[12], clock->index * 8) << c.name;
        EXPECT_EQ(cfg[21], 0x80) << c.name; // CS0 active high
    }
    EXPECT_NE(too_fast_line("the CH347T", {false, 0x0240}).find("--bus=fast"), std::string::npos);
}

// The chip and memory of one test; `late` reads MISO at the fall. The next
// transfer comes 10 us later, CS low meanwhile.
struct Bench : SpiRig {
    explicit Bench(bool late, Firmware fw = {false, 0x0544})
        : SpiRig(hw::slow, fw, late, Eeprom93C66::default_write_cycle_us, 10'000) {}
    // One selection, alone in its transfer: the bits shifted in.
    Bytes select(const Shift& sh) {
        const Bytes in = selection(sh.mosi);
        auto a = split(in.data(), in.size());
        EXPECT_TRUE(a);
        if (!a || a->empty()) return {};
        EXPECT_EQ(a->back().command, cmd::transfer);
        return a->back().data;
    }
};

TEST(Ch347Protocol, SelectionsReadAndWriteTheMemoryWhereverTheEngineReadsMiso) {
    for (const Sample s : {Sample::rise, Sample::fall}) {
        SCOPED_TRACE(s == Sample::rise ? "rise" : "fall");
        Bench b(s == Sample::fall);
        for (unsigned n = 0; n < 4; ++n)
            b.memory.load(40 + n, std::uint16_t(0x8001 + n * 0x1111));
        // One READ: its dummy 0, then the word.
        const Selection r = read_selection(41, 17);
        const Shift one = shift_of(r.bits, r.width, r.reads, s);
        EXPECT_EQ(one.mosi.size(), 4u);
        const Bytes in = b.select(one);
        EXPECT_FALSE(bit_at(in, one.first_read));
        std::uint32_t w = 0;
        for (int k = 1; k <= 16; ++k)
            w = w << 1 | unsigned(bit_at(in, one.first_read + std::size_t(k)));
        EXPECT_EQ(w, 0x9112u);
        // A sequential read of four words from one READ.
        const Selection seq = read_selection(40, 1 + 4 * 16);
        const Shift four = shift_of(seq.bits, seq.width, seq.reads, s);
        const Bytes in4 = b.select(four);
        EXPECT_FALSE(bit_at(in4, four.first_read));
        for (unsigned n = 0; n < 4; ++n) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < 16; ++k)
                v = v << 1 | unsigned(bit_at(in4, four.first_read + 1 + n * 16 + k));
            EXPECT_EQ(v, 0x8001u + n * 0x1111) << n;
        }
        // EWEN, WRITE, and the busy then ready status on DO with CS up again.
        const Shift ewen = shift_of(1u << 10 | 0xC0, 11, 0, s);
        b.select(ewen);
        EXPECT_TRUE(b.memory.write_enabled());
        const Selection wr = write_selection(7, 0x1234);
        b.select(shift_of(wr.bits, wr.width, 0, s));
        const Bytes status{0, 0};
        const Bytes busy = b.select({status, 0});
        EXPECT_EQ(busy.back() & 1, 0) << "busy right after the write";
        b.now += 4'000'000;
        const Bytes ready = b.select({status, 0});
        EXPECT_EQ(ready.back() & 1, 1) << "ready after the cycle";
        EXPECT_EQ(b.memory.word(7), 0x1234);
    }
}

TEST(Ch347Protocol, AnEngineReadingLaterThanSetShowsNoDummyZero) {
    // Set for the rise, the engine reading at the fall: the bit taken for
    // the dummy is the word's first, here a 1, and the answer check fails.
    Bench b(true);
    b.memory.load(3, 0xC000);
    const Selection r = read_selection(3, 17);
    const Shift sh = shift_of(r.bits, r.width, r.reads, Sample::rise);
    EXPECT_TRUE(bit_at(b.select(sh), sh.first_read));
}

TEST(Ch347Protocol, BlockReadsAnswerInFramesAndBlockWritesWithAStatus) {
    Bench b(false);
    b.memory.load(0, 0xA55A);
    // C4 shifts a READ of word 0 in (MOSI only), C3 clocks 600 bytes of
    // the out-default 0x00 out of the sequential read: frames of 507 at most.
    Bytes out;
    put_cs(out, true);
    const Bytes read0{0x0C, 0x00};
    put(out, 0xC4, read0.data(), read0.size());
    const Bytes count{0x58, 0x02, 0, 0};
    put(out, 0xC3, count.data(), count.size());
    put_cs(out, false);
    const Bytes in = b.run(out);
    auto a = split(in.data(), in.size());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ((*a)[0].command, 0xC4);
    EXPECT_EQ((*a)[0].data, (Bytes{0}));
    EXPECT_EQ((*a)[1].data.size(), 507u);
    EXPECT_EQ((*a)[2].data.size(), 93u);
    // The dummy 0 was the last bit C4 clocked; the word comes first in C3's.
    EXPECT_EQ((*a)[1].data[0], 0xA5);
    EXPECT_EQ((*a)[1].data[1], 0x5A);
}

TEST(Ch347Protocol, ACommandAfterAGpioOneInTheSameTransferIsNotRun) {
    Bench b(false);
    Bytes out;
    const Bytes gpio(8, 0);
    put(out, cmd::gpio, gpio.data(), gpio.size());
    put_info(out);
    const Bytes in = b.run(out);
    auto a = split(in.data(), in.size());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ(a->front().data.size(), 8u);
    EXPECT_EQ(b.chip.after_gpio, 1u);
}

} // namespace
} // namespace pager::ch347
