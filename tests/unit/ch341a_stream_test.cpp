// The CH341A's UIO stream: sub-commands framed into packets of 32 bytes at
// most, waits rounded up to whole microseconds and split at 63, samples read
// back in order from one answer per packet that samples; and a whole READ run
// through the emulated chip keeping every AC limit of the slow class.
#include <gtest/gtest.h>

#include <vector>

#include "ch341a/microwire.h"
#include "ch341a/stream.h"
#include "ch341a/uio_chip.h"
#include "sim/eeprom93c66.h"
#include "violations.h"

namespace pager::ch341a {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Ch341aStream, SubCommandsAreFramedAsOneUioPacket) {
    Stream s;
    s.direct(0x3F);
    s.set(0x09);
    s.set(0x09); // the pins already show it: no sub-command
    s.wait_ns(2000);
    EXPECT_EQ(s.sample(), 0u);
    s.set(0xC1); // D6 and D7 cannot be driven
    EXPECT_EQ(s.sample(), 1u);
    Batch b = s.take();
    EXPECT_EQ(b.out, (Bytes{0xAB, 0x7F, 0x89, 0xC2, 0x00, 0x81, 0x00, 0x20}));
    EXPECT_EQ(b.answers, (std::vector<std::size_t>{2}));
    EXPECT_EQ(b.samples, 2u);
    EXPECT_EQ(b.packets(), 1u);
    // The stream goes on empty, the pins as they were.
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.pins(), 0x01);
    s.set(0x01);
    EXPECT_TRUE(s.take().out.empty());
}

TEST(Ch341aStream, PacketsSplitAtThirtySubCommandsEachAnsweredOnItsOwn) {
    Stream s;
    s.set(0x01);
    for (int k = 0; k < 74; ++k)
        EXPECT_EQ(s.sample(), std::size_t(k));
    Batch b = s.take();
    // 75 sub-commands: 30, 30 and 15.
    ASSERT_EQ(b.out.size(), 32u + 32u + 17u);
    EXPECT_EQ(b.packets(), 3u);
    for (std::size_t p : {0u, 32u, 64u})
        EXPECT_EQ(b.out[p], 0xAB) << p;
    EXPECT_EQ(b.out[31], 0x20);
    EXPECT_EQ(b.out[63], 0x20);
    EXPECT_EQ(b.out.back(), 0x20);
    EXPECT_EQ(b.out[1], 0x81);
    EXPECT_EQ(b.answers, (std::vector<std::size_t>{29, 30, 15}));
    EXPECT_EQ(b.samples, 74u);
}

TEST(Ch341aStream, PacketsWithoutSamplesWaitForNoAnswer) {
    Stream s;
    for (int k = 0; k < 40; ++k)
        s.set(std::uint8_t(k & 1));
    s.sample();
    Batch b = s.take();
    EXPECT_EQ(b.packets(), 2u);
    EXPECT_EQ(b.answers, (std::vector<std::size_t>{1}));
}

struct WaitCase {
    const char* name;
    std::uint64_t ns;
    Bytes waits;
};

class Ch341aWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Ch341aWait, RoundsUpToWholeMicrosecondsInWaitsOf63) {
    Stream s;
    s.wait_ns(GetParam().ns);
    Batch b = s.take();
    Bytes want;
    if (!GetParam().waits.empty()) {
        want.push_back(0xAB);
        want.insert(want.end(), GetParam().waits.begin(), GetParam().waits.end());
        want.push_back(0x20);
    }
    EXPECT_EQ(b.out, want);
    const std::uint64_t us = (GetParam().ns + 999) / 1000;
    EXPECT_EQ(s.now_ns(), us * 1000);
    // The model adds each sub-command's own time.
    EXPECT_EQ(s.chip_ns(), us * 1000 + GetParam().waits.size() * command_ns);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ch341aWait,
                         ::testing::Values(WaitCase{"none", 0, {}}, WaitCase{"one_ns", 1, {0xC1}},
                                           WaitCase{"cs_setup_200ns", 200, {0xC1}},
                                           WaitCase{"one_us", 1000, {0xC1}},
                                           WaitCase{"just_over_one_us", 1001, {0xC2}},
                                           WaitCase{"sk_high_2us", 2000, {0xC2}},
                                           WaitCase{"longest_single", 63000, {0xFF}},
                                           WaitCase{"one_over", 63001, {0xFF, 0xC1}},
                                           WaitCase{"200us", 200000, {0xFF, 0xFF, 0xFF, 0xCB}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ch341aStream, WaitUntilPadsOnlyWhatIsMissing) {
    Stream s;
    s.wait_ns(1500); // 2 us
    s.wait_until_ns(1000);
    s.wait_until_ns(5000);
    EXPECT_EQ(s.now_ns(), 5000u);
    EXPECT_EQ(s.take().out, (Bytes{0xAB, 0xC2, 0xC3, 0x20}));
}

TEST(Ch341aStream, AnswersBecomeTheSamplesInSlotOrder) {
    Stream s;
    for (int k = 0; k < 35; ++k)
        s.sample();
    Batch b = s.take();
    ASSERT_EQ(b.answers, (std::vector<std::size_t>{30, 5}));
    std::vector<Bytes> in{Bytes(30), Bytes(5)};
    for (std::size_t k = 0; k < 30; ++k)
        in[0][k] = std::uint8_t(k);
    for (std::size_t k = 0; k < 5; ++k)
        in[1][k] = std::uint8_t(100 + k);
    auto got = Stream::answer(b, in);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 35u);
    EXPECT_EQ((*got)[29], 29);
    EXPECT_EQ((*got)[30], 100);
    EXPECT_EQ((*got)[34], 104);
    // An answer short or long by a byte, or one missing: the chip lost its place.
    in[1].pop_back();
    EXPECT_FALSE(Stream::answer(b, in));
    in[1].push_back(1);
    in[1].push_back(2);
    EXPECT_FALSE(Stream::answer(b, in));
    EXPECT_FALSE(Stream::answer(b, {in[0]}));
}

TEST(Ch341aStream, StepsCarryTheModelledTimeOfEachChangeAndSample) {
    Stream s;
    s.set(0x08);
    s.wait_ns(2000);
    s.sample();
    s.set(0);
    Batch b = s.take();
    ASSERT_EQ(b.steps.size(), 3u);
    EXPECT_EQ(b.steps[0].at_ns, command_ns);
    EXPECT_EQ(b.steps[1].at_ns, 3 * command_ns + 2000);
    EXPECT_TRUE(b.steps[1].sample);
    EXPECT_EQ(b.steps[1].pins, 0x08);
    EXPECT_EQ(b.steps[2].pins, 0);
    EXPECT_EQ(b.chip_ns, 4 * command_ns + 2000);
}

// The chip at its worst for the holds: sub-commands that take no time, so
// only the waits keep the phases.
struct ReadRun {
    std::uint16_t word;
    std::uint64_t violations;
    std::size_t packets;
};

ReadRun read_through_chip(std::uint64_t clock_factor, unsigned address) {
    Eeprom93C66 memory(nullptr, {}, Eeprom93C66::default_write_cycle_us, &hw::slow);
    memory.load(address, 0xA55A);
    memory.load(address + 1, 0x1234);
    PinMap wiring;
    emu::UioChip chip(&memory, wiring);
    chip.command_ns = 0;
    chip.clock_factor = clock_factor;
    Stream s;
    emu::Microwire r(s, wiring, hw::slow);
    r.start();
    auto slots = r.read(address);
    Batch b = s.take();
    std::vector<Bytes> in;
    std::uint64_t now = 1'000'000;
    for (std::size_t p = 0; p < b.out.size(); p += packet_size) {
        Bytes answer;
        chip.run(b.out.data() + p, std::min(packet_size, b.out.size() - p), now, answer);
        if (!answer.empty()) in.push_back(answer);
    }
    auto samples = Stream::answer(b, in);
    EXPECT_TRUE(samples);
    return {samples ? r.word(*samples, slots) : std::uint16_t(0), memory.violations(), b.packets()};
}

TEST(Ch341aStream, AReadThroughTheChipKeepsEverySlowLimitOnTheWaitsAlone) {
    ReadRun run = read_through_chip(1, 7);
    EXPECT_EQ(run.word, 0xA55A);
    EXPECT_EQ(run.violations, 0u);
    // 28 clock pulses of five or seven sub-commands: a few packets, not one per change.
    EXPECT_LE(run.packets, 8u);
}

TEST(Ch341aStream, AChipTwiceAsFastBreaksTheSlowLimits) {
    // The same stream with every wait halved: the memory's checks count it.
    test::ExpectViolations expected;
    EXPECT_GT(read_through_chip(2, 7).violations, 0u);
    EXPECT_GT(expected.seen(), 0u);
}

TEST(Ch341aStream, TheLoopbackReadsBackThroughItsPins) {
    std::string error;
    const PinMap wiring = *parse_pins("loop_out=D4,loop_in=D6", error); // a board with the wire
    emu::UioChip chip(nullptr, wiring);
    emu::UioChip unwired(nullptr, wiring, false);
    Stream s;
    s.direct(wiring.outputs());
    s.set(wiring.pins_for(hw::line::LOOP));
    s.sample();
    s.set(0);
    s.sample();
    Batch b = s.take();
    for (auto* c : {&chip, &unwired}) {
        Bytes answer;
        std::uint64_t now = 0;
        ASSERT_TRUE(c->run(b.out.data(), b.out.size(), now, answer));
        ASSERT_EQ(answer.size(), 2u);
        const bool wired = c == &chip;
        EXPECT_EQ(wiring.inputs_of(answer[0]) & hw::status::LOOP_IN, hw::status::LOOP_IN);
        EXPECT_EQ(wiring.inputs_of(answer[1]) & hw::status::LOOP_IN,
                  wired ? 0 : hw::status::LOOP_IN); // unwired: pulled up
    }
}

} // namespace
} // namespace pager::ch341a
