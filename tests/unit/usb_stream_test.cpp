// The USB stream engine on a toy adapter whose stream is a list of samples
// on a clock of 1 us a move, a poll gap and an exchange: the ready poll asked ahead
// by the last one (one exchange a word once the cycle is known, the doubling
// when it runs longer), the bus time of a poll ending at the sample that
// read ready, queued samples answering their slots, an adapter gone reading
// low, an input without a wire answered without a sample, and the trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backend/usb_stream.h"
#include "hw/hardware.h"

namespace pager {
namespace {

constexpr std::uint8_t DO = hw::status::DO, LOOP_IN = hw::status::LOOP_IN;
constexpr std::uint8_t CS = hw::line::CS, LOOP = hw::line::LOOP;

class ToyBus final : public StreamBus<ToyBus> {
  public:
    ToyBus() : StreamBus(hw::fast) {}
    static constexpr std::size_t poll_double_from = 8;
    static constexpr std::size_t poll_ahead_max = 4096;

    std::uint64_t ready_at_ns = 0; // DO reads high from then on
    bool pulled = false;           // every exchange from now on fails
    bool no_loop_wire = false;
    std::vector<std::size_t> sent; // the samples of each exchange
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>> traced;

    std::uint64_t exchanges() const { return sent.size(); }
    const std::string& fault() const { return fault_; }

  private:
    friend class StreamBus<ToyBus>;
    void put_lines(std::uint8_t, std::uint8_t to) {
        end_ += 1000;
        changed_ = end_;
        pins_ = to;
        moved_ = true;
    }
    std::uint64_t stream_clock_ns() const { return changed_; }
    std::uint64_t stream_end_ns() const { return end_; }
    void put_wait_until(std::uint64_t t) {
        end_ = t;
        moved_ = true;
    }
    void put_sample() { samples_.push_back({end_, pins_}); }
    void put_poll_gap() { end_ += 1000; }
    bool stream_empty() const { return !moved_ && samples_.empty(); }
    std::size_t stream_samples() const { return samples_.size(); }
    bool spill_due() const { return false; }
    bool transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder) {
        sent.push_back(samples_.size());
        const std::vector<Sample> taken = std::move(samples_);
        samples_.clear();
        moved_ = false;
        end_ += 1000; // the next sample a move after the last, as on a chip's stream
        if (pulled) {
            fault_ = "pulled";
            return false;
        }
        for (const Sample& s : taken) {
            const std::uint8_t v =
                std::uint8_t((s.at >= ready_at_ns ? DO : 0) | (s.pins & LOOP ? LOOP_IN : 0));
            inputs.push_back(v);
            if (recorder) recorder(s.at, s.pins, v, true); // each a sample
        }
        return true;
    }
    std::optional<bool> unsampled(std::uint8_t input) const {
        if (!no_loop_wire || input != LOOP_IN) return std::nullopt;
        return (driven() & LOOP) != 0;
    }

    struct Sample {
        std::uint64_t at;
        std::uint8_t pins;
    };
    std::vector<Sample> samples_;
    std::uint64_t end_ = 0, changed_ = 0;
    std::uint8_t pins_ = 0;
    bool moved_ = false;
    std::string fault_;
};

struct Poll {
    std::size_t samples_used;
    std::uint64_t exchanges, poll_exchanges, start_us, end_us;
};

// A write cycle of `cycle_us` polled as the link polls it: CS falls (the
// cycle starts) and rises, then DO until it reads ready.
Poll poll(ToyBus& b, std::uint64_t cycle_us) {
    b.lower(CS);
    b.raise(CS);
    const std::uint64_t start = b.now_us();
    b.ready_at_ns = (start + cycle_us) * 1000;
    const std::uint64_t e0 = b.exchanges(), p0 = b.poll_exchanges();
    std::size_t used = 1;
    while (!b.sample_do())
        ++used;
    return {used, b.exchanges() - e0, b.poll_exchanges() - p0, start, b.now_us()};
}

TEST(UsbStream, ThePollAsksAheadAsFarAsTheLastNeededAndDoublesWhenShort) {
    EXPECT_EQ(poll_ahead(0, 4096), 1u);
    EXPECT_EQ(poll_ahead(101, 4096), 105u);
    EXPECT_EQ(poll_ahead(4000, 4096), 4096u);

    ToyBus b;
    // Nothing known yet: 1 sample, then 8, 16, 32, 64 (121 >= 101).
    Poll first = poll(b, 100);
    EXPECT_EQ(first.samples_used, 101u);
    EXPECT_EQ(first.exchanges, 5u);
    EXPECT_EQ(first.poll_exchanges, 4u);
    EXPECT_EQ(b.sent.back(), 64u);

    // The same cycle: one exchange of 101 + 3 + 1 samples.
    Poll second = poll(b, 100);
    EXPECT_EQ(second.samples_used, 101u);
    EXPECT_EQ(second.exchanges, 1u);
    EXPECT_EQ(second.poll_exchanges, 0u);
    EXPECT_EQ(b.sent.back(), 105u);
    // Its bus time ends at the sample that read ready, not at the last
    // sample asked.
    EXPECT_EQ(second.end_us, second.start_us + 100);

    // A longer cycle: the guess is short, the next exchange twice as long.
    Poll third = poll(b, 120);
    EXPECT_EQ(third.samples_used, 121u);
    EXPECT_EQ(third.exchanges, 2u);
    EXPECT_EQ(third.poll_exchanges, 1u);
    EXPECT_EQ(b.sent.back(), 210u);
    // And the one after it asks by that one.
    poll(b, 120);
    EXPECT_EQ(b.sent.back(), poll_ahead(121, 4096));
}

TEST(UsbStream, QueuedSamplesAnswerTheirSlotsInOneExchangeAndTheTraceHasThem) {
    ToyBus b;
    b.set_recorder([&b](std::uint64_t at, std::uint8_t lines, std::uint8_t inputs, bool sampled) {
        EXPECT_TRUE(sampled); // the toy's stream holds samples only
        b.traced.emplace_back(at, lines, inputs);
    });
    b.raise(LOOP);
    const std::size_t high = b.queue(LOOP_IN);
    b.lower(LOOP);
    const std::size_t low = b.queue(LOOP_IN);
    const std::size_t dout = b.queue_do();
    EXPECT_TRUE(b.sent.empty()); // nothing goes before the resolve
    b.resolve();
    ASSERT_EQ(b.sent, (std::vector<std::size_t>{3}));
    EXPECT_TRUE(b.sampled(high));
    EXPECT_FALSE(b.sampled(low));
    EXPECT_TRUE(b.sampled(dout)); // ready_at 0: DO high
    using T = std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>;
    EXPECT_EQ(b.traced, (std::vector<T>{{1000, LOOP, LOOP_IN | DO}, {2000, 0, DO}, {2000, 0, DO}}));

    // The adapter gone: every input reads low, queued or read at once, and
    // nothing more is traced.
    b.pulled = true;
    b.raise(LOOP);
    const std::size_t gone = b.queue(LOOP_IN);
    b.resolve();
    EXPECT_FALSE(b.sampled(gone));
    EXPECT_FALSE(b.sample_loop());
    EXPECT_EQ(b.inputs(), 0);
    EXPECT_EQ(b.traced.size(), 3u);
}

TEST(UsbStream, AnInputWithoutAWireIsAnsweredWithoutASample) {
    ToyBus b;
    b.no_loop_wire = true;
    b.raise(LOOP);
    const std::size_t high = b.queue(LOOP_IN);
    b.lower(LOOP);
    const std::size_t low = b.queue(LOOP_IN);
    b.resolve();
    // No sample to send: the moves wait for the next exchange (the end of a
    // session sends them, send_rest).
    EXPECT_TRUE(b.sent.empty());
    EXPECT_TRUE(b.sampled(high));
    EXPECT_FALSE(b.sampled(low));
}

// The session's end sends the moves still in the stream (a stop's EWDS and
// idle lines), once, and nothing when the stream holds none.
TEST(UsbStream, TheRestOfTheStreamGoesOutAtTheEnd) {
    ToyBus b;
    b.send_rest();
    EXPECT_TRUE(b.sent.empty());
    b.raise(LOOP);
    b.lower(LOOP);
    EXPECT_TRUE(b.sent.empty());
    b.send_rest();
    EXPECT_EQ(b.sent, (std::vector<std::size_t>{0}));
    b.send_rest();
    EXPECT_EQ(b.sent.size(), 1u);
}

} // namespace
} // namespace pager
