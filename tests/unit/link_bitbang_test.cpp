// The bit-bang engine over a back end whose moves take no time of their own
// and whose clock moves only by the waits the engine asks for (as a stream
// with explicit waits does): each hold is kept at the move that ends its
// phase, to exactly its minimum for the bus's own class of part, and other
// moves go at once; queued samples come back at resolve(); the register view
// shows the lines and inputs as the parallel adapter's registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hw/hardware.h"
#include "image/image.h"
#include "link/bitbang.h"
#include "link/link.h"
#include "link/registers.h"

namespace pager::test {
namespace {

class StreamPort final : public BitBang<StreamPort> {
  public:
    StreamPort(const hw::Timing& t, bool deferred) : BitBang(t), deferred_(deferred) {}
    std::uint64_t now_us() override { return clock / 1000; }

    struct Write {
        std::uint64_t at;
        std::uint8_t lines;
    };
    std::vector<Write> writes;
    std::vector<std::uint64_t> input_reads; // when the inputs were read
    std::uint8_t level = 0;                 // what the inputs read (hw::status)
    std::uint64_t clock = 0;
    int flushes = 0;

  private:
    friend class BitBang<StreamPort>;
    std::uint8_t read_lines() { return lines_; }
    void write_lines(std::uint8_t v) {
        lines_ = v;
        writes.push_back({clock, v});
    }
    std::uint8_t read_inputs(std::uint8_t) {
        input_reads.push_back(clock);
        return level;
    }
    std::uint64_t clock_ns() { return clock; }
    void wait_until_ns(std::uint64_t t) {
        if (clock < t) clock = t;
    }
    void defer_sample(std::size_t slot, std::uint8_t input) {
        if (!deferred_) return BitBang::defer_sample(slot, input);
        pending_.emplace_back(slot, (level & input) != 0);
    }
    void flush() {
        ++flushes;
        for (auto [slot, l] : pending_)
            answer(slot, l);
        pending_.clear();
    }

    std::uint8_t lines_ = 0;
    bool deferred_;
    std::vector<std::pair<std::size_t, bool>> pending_;
};

struct Phase {
    const char* name;
    std::function<void(StreamPort&)> before; // the lines as the phase needs them
    std::function<void(StreamPort&)> start;  // the move that starts it, and its holds
    BusPhase held;
    std::function<void(StreamPort&)> end; // the move that ends it
    bool ends_with_sample;
    std::function<void(StreamPort&)> again; // the ending move once more, unheld
};

const Phase phases[] = {
    {"sk_high", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::SK);
         b.hold(BusPhase::sk_high);
     },
     BusPhase::sk_high, [](StreamPort& b) { b.lower(hw::line::SK); }, false,
     [](StreamPort& b) {
         b.raise(hw::line::SK);
         b.lower(hw::line::SK);
     }},
    {"sk_low", [](StreamPort& b) { b.raise(hw::line::SK); },
     [](StreamPort& b) {
         b.lower(hw::line::SK);
         b.hold(BusPhase::sk_low);
     },
     BusPhase::sk_low, [](StreamPort& b) { b.raise(hw::line::SK); }, false,
     [](StreamPort& b) {
         b.lower(hw::line::SK);
         b.raise(hw::line::SK);
     }},
    {"cs_setup", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::CS);
         b.hold(BusPhase::cs_setup);
     },
     BusPhase::cs_setup, [](StreamPort& b) { b.raise(hw::line::SK); }, false,
     [](StreamPort& b) {
         b.lower(hw::line::SK);
         b.raise(hw::line::SK);
     }},
    {"di_setup", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::DI);
         b.hold(BusPhase::di_setup);
     },
     BusPhase::di_setup, [](StreamPort& b) { b.raise(hw::line::SK); }, false,
     [](StreamPort& b) {
         b.lower(hw::line::SK);
         b.raise(hw::line::SK);
     }},
    {"cs_low", [](StreamPort& b) { b.raise(hw::line::CS); },
     [](StreamPort& b) {
         b.lower(hw::line::CS);
         b.hold(BusPhase::cs_low);
     },
     BusPhase::cs_low, [](StreamPort& b) { b.raise(hw::line::CS); }, false,
     [](StreamPort& b) {
         b.lower(hw::line::CS);
         b.raise(hw::line::CS);
     }},
    {"status_valid", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::CS);
         b.hold(BusPhase::status_valid);
     },
     BusPhase::status_valid, [](StreamPort& b) { (void)b.sample_do(); }, true,
     [](StreamPort& b) { (void)b.sample_do(); }},
    {"do_valid", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::SK);
         b.hold(BusPhase::sk_high);
         b.hold(BusPhase::do_valid);
     },
     BusPhase::do_valid, [](StreamPort& b) { (void)b.sample_do(); }, true,
     [](StreamPort& b) { (void)b.sample_do(); }},
    {"do_valid_queued", nullptr,
     [](StreamPort& b) {
         b.raise(hw::line::SK);
         b.hold(BusPhase::sk_high);
         b.hold(BusPhase::do_valid);
     },
     BusPhase::do_valid,
     [](StreamPort& b) {
         (void)b.queue_do();
         b.resolve();
     },
     true, [](StreamPort& b) { (void)b.queue_do(); }},
};

class EachPhase : public ::testing::TestWithParam<Phase> {};

// The phase starts at bus time 0 too: a clock of its own starts there.
TEST_P(EachPhase, LastsExactlyItsMinimumForTheBusClassAndDelaysNoOtherMove) {
    const Phase& p = GetParam();
    for (bool at_zero : {true, false}) {
        for (const hw::Timing* cls : {&hw::fast, &hw::slow}) {
            StreamPort b(*cls, false);
            if (p.before) p.before(b);
            if (!at_zero) b.clock = 7000;
            const std::uint64_t t0 = b.clock;
            p.start(b);
            b.raise(hw::line::LOOP); // no phase ends at this move
            EXPECT_EQ(b.writes.back().at, t0) << cls->name << ": the loopback waited";
            p.end(b);
            const std::uint64_t at = p.ends_with_sample ? b.input_reads.back() : b.writes.back().at;
            EXPECT_EQ(at - t0, min_ns(*cls, p.held)) << cls->name << (at_zero ? " at 0" : "");
            // Spent: the same move again, with no hold of its own, goes at once.
            const std::uint64_t after = b.clock;
            p.again(b);
            EXPECT_EQ(b.clock, after) << cls->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, EachPhase, ::testing::ValuesIn(phases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two buses of different classes side by side each keep their own.
TEST(BitBang, EachBusKeepsTheClassItWasMadeWith) {
    StreamPort fast(hw::fast, false), slow(hw::slow, false);
    for (StreamPort* b : {&fast, &slow}) {
        b->raise(hw::line::SK);
        b->hold(BusPhase::sk_high);
        b->lower(hw::line::SK);
    }
    EXPECT_EQ(fast.clock, min_ns(hw::fast, BusPhase::sk_high));
    EXPECT_EQ(slow.clock, min_ns(hw::slow, BusPhase::sk_high));
    EXPECT_STREQ(fast.timing().name, "fast");
    EXPECT_STREQ(slow.timing().name, "slow");
}

// A reset forgets the holds under way.
TEST(BitBang, ResetForgetsTheHoldsUnderWay) {
    StreamPort b(hw::slow, false);
    b.raise(hw::line::CS);
    b.hold(BusPhase::cs_setup);
    b.hold(BusPhase::status_valid);
    b.reset();
    b.raise(hw::line::SK);
    (void)b.sample_do();
    EXPECT_EQ(b.clock, 0u);
}

// Samples queued on a back end that answers later: readable after resolve(),
// each the level at its own point of the line sequence, numbered from 0 in
// each batch; one flush per resolve().
TEST(BitBang, QueuedSamplesAreAnsweredAtResolveInTheirOrder) {
    for (bool deferred : {true, false}) {
        StreamPort b(hw::fast, deferred);
        const std::vector<std::uint8_t> levels = {hw::status::DO, 0, hw::status::DO, hw::status::DO,
                                                  0};
        for (std::size_t k = 0; k < levels.size(); ++k) {
            b.level = levels[k];
            EXPECT_EQ(b.queue_do(), k);
        }
        b.level = 0;
        b.resolve();
        EXPECT_EQ(b.flushes, 1);
        for (std::size_t k = 0; k < levels.size(); ++k)
            EXPECT_EQ(b.sampled(k), levels[k] != 0)
                << "sample " << k << (deferred ? " deferred" : "");
        // The batch stays until the next queue, which starts a new one at 0.
        EXPECT_TRUE(b.sampled(0));
        b.level = hw::status::LOOP_IN;
        EXPECT_EQ(b.queue(hw::status::LOOP_IN), 0u);
        b.resolve();
        EXPECT_TRUE(b.sampled(0));
        EXPECT_EQ(b.flushes, 2);
        EXPECT_EQ(b.input_reads.size(), deferred ? 0u : levels.size() + 1);
    }
}

// A back end with its own flush is one whose samples cost an exchange: the
// engine alone gives it a whole read in groups of twelve words, one flush a
// group, with nothing of its own to say so.
TEST(BitBang, ABackEndThatDefersGetsAWholeReadInGroups) {
    StreamPort b(hw::slow, true);
    EXPECT_EQ(b.batch_samples(), BitBangBus::deferred_batch);
    b.level = hw::status::DO; // a memory that reads all ones
    set_bus(&b);
    eeprd();
    set_bus(nullptr);
    EXPECT_EQ(b.flushes, 22);
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], 0xFFFFu) << "word " << j;
}

// --- the register view --------------------------------------------------------

TEST(RegisterView, ShowsTheLinesAndInputsAsTheAdaptersRegisters) {
    StreamPort b(hw::fast, false);
    RegisterView regs(b, 0x278);
    regs.out(0x278, hw::line::CS | hw::line::DI);
    ASSERT_EQ(b.writes.size(), 2u) << "one line at a time";
    EXPECT_EQ(b.writes[0].lines | b.writes[1].lines, hw::line::CS | hw::line::DI);
    EXPECT_EQ(__builtin_popcount(b.writes[0].lines), 1);
    EXPECT_EQ(regs.in(0x278), hw::line::CS | hw::line::DI);
    regs.out(0x278, hw::line::DI); // only CS changes
    ASSERT_EQ(b.writes.size(), 3u);
    EXPECT_EQ(b.writes[2].lines, hw::line::DI);

    b.level = 0xFF; // the view keeps only DO and the loopback's sense
    EXPECT_EQ(regs.in(0x279), RegisterView::other_status | hw::status::DO | hw::status::LOOP_IN);
    b.level = 0;
    EXPECT_EQ(regs.in(0x279), RegisterView::other_status);
    EXPECT_EQ(b.input_reads.size(), 2u) << "one read of the inputs each";

    // Nothing else is there.
    EXPECT_EQ(regs.in(0x378), 0xFF);
    EXPECT_EQ(regs.in(0x27A), 0xFF);
    regs.out(0x378, 0xFF);
    regs.out(0x279, 0xFF);
    EXPECT_EQ(b.writes.size(), 3u);
    EXPECT_EQ(regs.base(), 0x278);
}

} // namespace
} // namespace pager::test
