// The synchronous bit-bang stream: line changes become bytes with the pins of
// the default wiring, holds pad with repeats to the phase's minimum, and each
// sample is read from the answer to the byte after its moment.
#include <gtest/gtest.h>

#include <vector>

#include "ftdi/stream.h"

namespace pager::ftdi {
namespace {

// Default wiring: SK D0, DI D1, DO D2 (in), CS D3, POWER D4, LOOP_OUT D5, LOOP_IN D6 (in).
constexpr std::uint8_t SK = 0x01, DI = 0x02, DO = 0x04, CS = 0x08, POWER = 0x10, LOOP_OUT = 0x20,
                       LOOP_IN = 0x40;

using Bytes = std::vector<std::uint8_t>;
using Inputs = std::vector<std::uint8_t>; // each sample's hw::status masks

// The chip in synchronous bit-bang: each answer is the pins just before the
// byte took effect, the inputs given by `inputs` from the pins driven then.
template <class F> Bytes answers(const Bytes& tx, std::uint8_t start, F inputs) {
    Bytes rx;
    std::uint8_t pins = start;
    for (std::uint8_t b : tx) {
        rx.push_back(std::uint8_t(pins | inputs(pins)));
        pins = b;
    }
    return rx;
}

TEST(FtdiStream, LineChangesBecomeBytesOfTheMappedPins) {
    Stream s(PinMap{}, 2000, hw::slow);
    s.drive(hw::line::CS, true);
    s.drive(hw::line::DI, true);
    s.drive(hw::line::SK, true);
    s.drive(hw::line::SK, false);
    s.drive(hw::line::LOOP, true);
    // The inputs are never driven.
    EXPECT_EQ(s.pins() & (DO | LOOP_IN), 0);
    s.clear();
    EXPECT_EQ(s.take(), (Bytes{CS, CS | DI, CS | DI | SK, CS | DI, CS | DI | LOOP_OUT, 0}));
    EXPECT_FALSE(s.has_bytes());
}

TEST(FtdiStream, ALineAlreadyAtItsLevelCostsNoByte) {
    Stream s(PinMap{}, 2000, hw::slow);
    s.drive(hw::line::CS, false);
    s.drive(hw::line::SK, true);
    s.drive(hw::line::SK, true);
    EXPECT_EQ(s.take(), (Bytes{SK}));
}

TEST(FtdiStream, TheUpperLinesHoldPowerUpWhileAnyIsHigh) {
    Stream s(PinMap{}, 2000, hw::slow);
    for (std::uint8_t m : hw::line::upper)
        s.drive(m, true);
    EXPECT_EQ(s.lines(), hw::line::UPPER);
    for (std::uint8_t m : hw::line::upper) {
        EXPECT_EQ(s.pins(), POWER) << int(m);
        s.drive(m, false);
    }
    EXPECT_EQ(s.pins(), 0);
    EXPECT_EQ(s.take(), (Bytes{POWER, 0}));
}

TEST(FtdiStream, HoldsPadToThePhaseMinimumInPeriods) {
    // At 2 us a byte every slow phase fits in the change's own byte.
    Stream slow_clock(PinMap{}, 2000, hw::slow);
    slow_clock.drive(hw::line::SK, true);
    slow_clock.hold(BusPhase::sk_high);
    slow_clock.drive(hw::line::SK, false);
    slow_clock.hold(BusPhase::sk_low);
    EXPECT_EQ(slow_clock.take(), (Bytes{SK, 0}));

    // At 500 ns a byte SK stays high 2 us (the slow class at 250 kHz) and CS
    // low 1 us.
    Stream fast_clock(PinMap{}, 500, hw::slow);
    fast_clock.drive(hw::line::SK, true);
    fast_clock.hold(BusPhase::sk_high);
    fast_clock.drive(hw::line::SK, false);
    fast_clock.drive(hw::line::CS, true);
    fast_clock.drive(hw::line::CS, false);
    fast_clock.hold(BusPhase::cs_low);
    fast_clock.hold(BusPhase::cs_low); // a second hold of the same phase adds nothing
    EXPECT_EQ(fast_clock.take(), (Bytes{SK, SK, SK, SK, 0, CS, 0, 0}));
    EXPECT_EQ(fast_clock.periods(), 8u);
}

// The bus's holds run on the stream's clock: a phase starts when the byte of
// its change takes effect, and idling fills periods up to a time.
TEST(FtdiStream, ItsClockIsTheStartOfTheLastChangeAndIdlingPadsToATime) {
    Stream s(PinMap{}, 2500, hw::slow);
    s.drive(hw::line::CS, true); // byte 0, at 0 ns
    s.drive(hw::line::SK, true); // byte 1, at 2500 ns
    EXPECT_EQ(s.changed_at_ns(), 2500u);
    s.idle();
    s.drive(hw::line::SK, true); // already high: no byte, the change stays where it was
    EXPECT_EQ(s.changed_at_ns(), 2500u);
    s.idle_until_ns(2500 + 1000); // byte 3 would start at 7500: nothing to add
    EXPECT_EQ(s.periods(), 3u);
    s.idle_until_ns(9000); // the next byte starts at 10000 or later
    EXPECT_EQ(s.periods(), 4u);
    EXPECT_EQ(s.take(), (Bytes{CS, CS | SK, CS | SK, CS | SK}));
}

TEST(FtdiStream, ASampleIsTheAnswerToTheNextByte) {
    Stream s(PinMap{}, 2000, hw::slow);
    s.drive(hw::line::CS, true);
    std::size_t first = s.sample(); // after CS rose: answered by the SK byte
    s.drive(hw::line::SK, true);
    s.drive(hw::line::SK, false);
    std::size_t last = s.sample(); // nothing follows: a carrier byte is added
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 1u);
    Bytes tx = s.take();
    ASSERT_EQ(tx, (Bytes{CS, CS | SK, CS, CS}));
    // DO goes high once SK has risen (the part drives it after the rise).
    Bytes rx = answers(tx, 0, [seen_rise = false](std::uint8_t pins) mutable -> std::uint8_t {
        if (pins & SK) seen_rise = true;
        return seen_rise ? DO : 0;
    });
    EXPECT_EQ(s.answer(rx), (Inputs{0, hw::status::DO}));
}

TEST(FtdiStream, TheLoopbackSenseIsReadFromItsOwnPin) {
    PinMap m;
    m.pins[std::size_t(Line::loop_in)] = 0x80; // D7
    Stream s(m, 2000, hw::slow);
    s.drive(hw::line::LOOP, true);
    s.sample();
    s.drive(hw::line::LOOP, false);
    s.sample();
    s.sample();
    Bytes tx = s.take();
    // D5 wired to D7; DO (D2) pulled up; the default loop pin D6 stays low.
    Bytes rx = answers(tx, 0, [](std::uint8_t pins) -> std::uint8_t {
        return std::uint8_t((pins & LOOP_OUT ? 0x80 : 0) | DO);
    });
    EXPECT_EQ(s.answer(rx),
              (Inputs{hw::status::LOOP_IN | hw::status::DO, hw::status::DO, hw::status::DO}));
    EXPECT_EQ(s.samples(), 0u);
}

TEST(FtdiStream, SamplesInARowEachTakeAPeriodOfTheirOwn) {
    Stream s(PinMap{}, 2000, hw::slow);
    s.drive(hw::line::CS, true);
    for (int k = 0; k < 4; ++k) {
        if (k) s.idle();
        s.sample();
    }
    Bytes tx = s.take();
    EXPECT_EQ(tx, (Bytes{CS, CS, CS, CS, CS}));
    // Ready from the third period on.
    int period = 0;
    Bytes rx = answers(tx, 0, [&](std::uint8_t) -> std::uint8_t { return period++ >= 3 ? DO : 0; });
    EXPECT_EQ(s.answer(rx), (Inputs{0, 0, hw::status::DO, hw::status::DO}));
}

TEST(FtdiStream, AMissingAnswerReadsLow) {
    Stream s(PinMap{}, 2000, hw::slow);
    s.sample();
    s.take();
    EXPECT_EQ(s.answer({}), (Inputs{0}));
}

} // namespace
} // namespace pager::ftdi
