// The line-level bus seam: the link on a back end whose every exchange is a
// round trip (as on a USB adapter), with the simulated 93C66 on its lines.
// Queued DO samples come back only at resolve(), so a word read costs one
// round trip, and the link must not look at a sample before it is resolved.
// A bus that batches many samples gets a whole read in groups of words, one
// round trip a group, with the progress and a stop after each group.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
#include "platform/program_end.h"
#include "sim/eeprom93c66.h"

namespace pager::test {
namespace {

// Every line change is a byte of an outgoing stream that the memory sees at
// once; an immediate sample is one round trip, a batch of queued samples is
// one round trip at resolve(). Also checks that the link asks for each hold
// where the AC limits need one.
class RoundTripBus final : public Bus {
  public:
    explicit RoundTripBus(Eeprom93C66& mem) : mem_(mem) {}

    void raise(std::uint8_t mask) override { drive(std::uint8_t(lines_ | mask)); }
    void lower(std::uint8_t mask) override { drive(std::uint8_t(lines_ & ~mask)); }
    void clear() override { drive(0); }
    bool sample_do() override {
        ++round_trips;
        ++clock_;
        return level();
    }
    bool sample_loop() override {
        ++round_trips;
        ++clock_;
        return lines_ & hw::line::LOOP;
    }
    std::size_t queue_do() override {
        if (resolved_) {
            pending_.clear();
            resolved_ = false;
        }
        if (!do_valid_held_) faults.push_back("DO queued without a do_valid hold");
        pending_.push_back(level());
        if (on_queue) on_queue(queued++);
        return pending_.size() - 1;
    }
    void resolve() override {
        if (!resolved_ && !pending_.empty()) {
            ++round_trips;
            if (pending_.size() > largest) largest = pending_.size();
        }
        resolved_ = true;
    }
    std::size_t batch_samples() const override { return batch; }
    bool sampled(std::size_t index) const override {
        if (!resolved_) throw std::logic_error("queued sample read before resolve()");
        if (index >= pending_.size()) throw std::out_of_range("no such queued sample");
        return pending_[index];
    }
    void hold(BusPhase phase) override {
        ++holds[phase];
        if (phase == BusPhase::do_valid) do_valid_held_ = true;
        if (phase == BusPhase::cs_setup) cs_setup_due_ = false;
        if (phase == BusPhase::sk_high) sk_high_due_ = false;
    }
    std::uint64_t now_us() override { return clock_; }
    std::uint8_t lines() const { return lines_; }

    std::uint64_t round_trips = 0;
    std::size_t batch = 1;                     // what batch_samples() says
    std::size_t largest = 0;                   // the most samples one round trip carried
    std::size_t queued = 0;                    // samples queued in all
    std::function<void(std::size_t)> on_queue; // with each sample's number
    std::map<BusPhase, std::uint64_t> holds;
    std::vector<std::string> faults;

  private:
    void drive(std::uint8_t v) {
        const bool cs_rise = (v & ~lines_) & hw::line::CS;
        const bool sk_rise = (v & ~lines_) & hw::line::SK;
        const bool sk_fall = (lines_ & ~v) & hw::line::SK;
        if (sk_rise && cs_setup_due_) faults.push_back("SK rose without a cs_setup hold");
        if (sk_fall && sk_high_due_) faults.push_back("SK fell without an sk_high hold");
        if (cs_rise && (v & hw::line::SK) == 0) cs_setup_due_ = true;
        if (sk_rise) sk_high_due_ = true;
        if (v != lines_) do_valid_held_ = false;
        lines_ = v;
        ++clock_;
        // One microsecond per exchange: within every limit of the fast part.
        mem_.drive(v & hw::line::CS, v & hw::line::SK, v & hw::line::DI, clock_ * 1000);
    }
    bool level() { return mem_.sample_do(clock_ * 1000); }

    Eeprom93C66& mem_;
    std::uint8_t lines_ = 0;
    std::uint64_t clock_ = 0;
    std::vector<bool> pending_;
    bool resolved_ = true;
    bool do_valid_held_ = false;
    bool cs_setup_due_ = false;
    bool sk_high_due_ = false;
};

std::uint16_t pattern(unsigned n) {
    return std::uint16_t(n * 0x9E37u ^ 0xA50Fu);
}

class BusSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        for (unsigned n = 0; n < hw::words; ++n)
            mem.load(n, pattern(n));
        set_bus(&b);
    }
    void TearDown() override {
        set_bus(nullptr);
        for (const std::string& f : b.faults)
            ADD_FAILURE() << f;
    }
    // A short write cycle: the ready poll's round trips stay few.
    Eeprom93C66 mem{nullptr, {}, 20};
    RoundTripBus b{mem};
};

TEST_F(BusSeam, ReadCostsOneRoundTripPerWord) {
    eeprd();
    EXPECT_EQ(b.round_trips, std::uint64_t(hw::words));
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(eeprom[n], pattern(n)) << "word " << n;
}

TEST_F(BusSeam, ReadBackCostsOneRoundTripPerWord) {
    checkwrite();
    EXPECT_EQ(b.round_trips, std::uint64_t(hw::words));
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(write_check[n], pattern(n)) << "word " << n;
}

TEST_F(BusSeam, WriteAndReadBackThroughTheSeam) {
    for (unsigned n = 0; n < hw::words; ++n)
        eeprom[n] = std::uint16_t(~pattern(n));
    eepwr();
    const std::uint64_t write_trips = b.round_trips;
    // Only the ready polls are exchanges: at least one per word.
    EXPECT_GE(write_trips, std::uint64_t(hw::words));
    checkwrite();
    EXPECT_EQ(b.round_trips - write_trips, std::uint64_t(hw::words));
    for (unsigned n = 0; n < hw::words; ++n) {
        ASSERT_EQ(mem.word(n), eeprom[n] & hw::word_mask) << "word " << n;
        ASSERT_EQ(write_check[n], eeprom[n] & hw::word_mask) << "word " << n;
    }
    EXPECT_FALSE(mem.write_enabled()) << "EWDS at the end";
    EXPECT_EQ(b.holds[BusPhase::status_valid], std::uint64_t(hw::words))
        << "one status hold before each ready poll";
}

TEST_F(BusSeam, AdapterSenseAndClearGoThroughTheBus) {
    EXPECT_TRUE(adapter_present());
    EXPECT_EQ(b.round_trips, 2u) << "the loopback read high, then low";
    EXPECT_EQ(b.lines() & hw::line::LOOP, 0) << "the loopback drive left low";
    raise_upper_lines();
    EXPECT_EQ(b.lines(), hw::line::UPPER);
    clear_port();
    EXPECT_EQ(b.lines(), 0);
}

// A whole read on a bus that batches: the READs of as many whole words as the
// batch holds go out before one round trip (the dummy bits of an answer check
// in it), and every word comes back right, counted once and in order.
struct BatchCase {
    const char* name;
    int (*routine)();
    bool answer_check;
    std::size_t batch;
    std::uint64_t round_trips;
};

const BatchCase batch_cases[] = {
    {"read_in_groups_of_12", eeprd, false, 192, 22},
    {"read_checked_in_groups_of_11", eeprd, true, 192, 24},
    {"read_back_in_groups_of_12", checkwrite, false, 192, 22},
    {"read_back_checked_in_groups_of_11", checkwrite, true, 192, 24},
    {"a_batch_under_a_word_still_moves_one_word", eeprd, false, 1, 256},
    {"a_batch_of_two_and_a_half_words_moves_two", eeprd, false, 40, 128},
    {"a_batch_that_holds_the_memory", checkwrite, true, 100000, 1},
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchedRead : public BusSeam, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchedRead, GroupsOfWholeWordsOneRoundTripEach) {
    const BatchCase& c = GetParam();
    b.batch = c.batch;
    std::vector<unsigned> progress;
    transfer_progress = [&](unsigned done) { progress.push_back(done); };
    std::optional<AnswerCheck> check;
    if (c.answer_check) check.emplace();
    c.routine();
    transfer_progress = nullptr;

    EXPECT_EQ(b.round_trips, c.round_trips);
    const std::size_t per_word = c.answer_check ? 17 : 16;
    EXPECT_LE(b.largest, std::max(c.batch, per_word)) << "a round trip beyond the batch";
    // The check's first READ also samples DO after seven of its address bits.
    const std::size_t sizing = c.answer_check ? 7 : 0;
    EXPECT_TRUE(b.largest % per_word == 0 || b.largest % per_word == sizing)
        << "a word split between round trips: " << b.largest;
    const auto& got = c.routine == eeprd ? eeprom : write_check;
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(got[n], pattern(n)) << "word " << n;
    ASSERT_EQ(progress.size(), std::size_t(hw::words));
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(progress[n], n + 1);
    if (check) {
        EXPECT_EQ(check->answer().reads, unsigned(hw::words));
        EXPECT_EQ(check->answer().dummy_high, 0u) << "the dummy 0 of every word";
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, BatchedRead, ::testing::ValuesIn(batch_cases),
                         [](const ::testing::TestParamInfo<BatchCase>& i) {
                             return std::string(i.param.name);
                         });

// A signal while a group is on the wire: the group's words are known only at
// its round trip, so the stop comes at the group's end, says so, and the
// image holds exactly the words known by then.
struct GroupStopCase {
    const char* name;
    int (*routine)();
    std::size_t batch;
    unsigned signal_at_word; // the hang-up as this word's samples are queued
    unsigned stopped_after;
};

const GroupStopCase group_stops[] = {
    {"read_a_group_of_12_finishes", eeprd, 192, 30, 36},
    {"read_back_a_group_of_12_finishes", checkwrite, 192, 30, 36},
    {"read_at_the_first_word_of_a_group", eeprd, 192, 24, 36},
    {"read_one_word_at_a_time", eeprd, 1, 30, 31},
};

void PrintTo(const GroupStopCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupStop : public BusSeam, public ::testing::WithParamInterface<GroupStopCase> {
  protected:
    void TearDown() override {
        clear_pending_signal();
        BusSeam::TearDown();
    }
};

TEST_P(GroupStop, ComesAfterTheGroupWithEveryWordOfItTaken) {
    const GroupStopCase& c = GetParam();
    clear_pending_signal();
    b.batch = c.batch;
    b.on_queue = [&](std::size_t k) {
        if (k == c.signal_at_word * 16 + 5) note_hangup();
    };
    constexpr std::uint32_t untouched = 0xFFFF0000u;
    eeprom.fill(untouched);
    write_check.fill(untouched);
    std::vector<unsigned> progress;
    transfer_progress = [&](unsigned done) { progress.push_back(done); };
    const bool reading = c.routine == eeprd;
    try {
        c.routine();
        ADD_FAILURE() << "the transfer did not stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 128 + hangup_signal);
        EXPECT_EQ(e.message, stop_message(reading ? TransferStop::reading : TransferStop::checking,
                                          c.stopped_after));
    }
    transfer_progress = nullptr;
    // The stop ends the run before the last word's progress is drawn.
    ASSERT_EQ(progress.size(), std::size_t(c.stopped_after - 1));
    for (unsigned n = 0; n + 1 < c.stopped_after; ++n)
        EXPECT_EQ(progress[n], n + 1);
    const auto& got = reading ? eeprom : write_check;
    for (unsigned n = 0; n < hw::words; ++n)
        ASSERT_EQ(got[n], n < c.stopped_after ? pattern(n) : untouched) << "word " << n;
    EXPECT_EQ(b.lines(), 0) << "every line idle after the stop";
    EXPECT_EQ(b.queued, std::size_t(c.stopped_after) * 16) << "no READ after the group";
}

INSTANTIATE_TEST_SUITE_P(Signals, GroupStop, ::testing::ValuesIn(group_stops),
                         [](const ::testing::TestParamInfo<GroupStopCase>& i) {
                             return std::string(i.param.name);
                         });

// A slow part never asks for less time than a fast one.
TEST(BusTiming, SlowClassHoldsAtLeastAsLongAsFast) {
    for (BusPhase p : {BusPhase::sk_high, BusPhase::sk_low, BusPhase::cs_setup, BusPhase::cs_low,
                       BusPhase::di_setup, BusPhase::do_valid, BusPhase::status_valid}) {
        EXPECT_GE(min_ns(hw::slow, p), min_ns(hw::fast, p)) << int(p);
        EXPECT_GT(min_ns(hw::fast, p), 0u) << int(p);
    }
    // A clock of SK high and SK low holds stays within the class's fSK.
    for (const hw::Timing* t : {&hw::fast, &hw::slow}) {
        const std::uint64_t period_ns =
            min_ns(*t, BusPhase::sk_high) + min_ns(*t, BusPhase::sk_low);
        EXPECT_GE(period_ns * t->sk_max_hz, 1'000'000'000u) << t->name;
    }
}

} // namespace
} // namespace pager::test
