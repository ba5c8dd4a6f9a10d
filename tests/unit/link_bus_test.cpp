// The line-level bus seam: the link on a back end whose every exchange is a
// round trip (as on a USB adapter), with the simulated 93C66 on its lines.
// Queued DO samples come back only at resolve(), so a word read costs one
// round trip, and the link must not look at a sample before it is resolved.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"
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
        return pending_.size() - 1;
    }
    void resolve() override {
        if (!resolved_ && !pending_.empty()) ++round_trips;
        resolved_ = true;
    }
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
