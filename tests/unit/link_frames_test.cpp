// The whole-memory transfers on a frame engine (link/frames.h): the link
// gives it each instruction as one selection, framed as on the lines; a whole
// read goes as sequential READs whose dummy 0 the answer check counts once
// each; a write as EWEN, one WRITE with its ready poll a word, EWDS; a write
// cycle that never ends closes the memory with EWDS. The engine here decodes
// the selections into a memory of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hw/hardware.h"
#include "image/image.h"
#include "link/bus.h"
#include "link/frames.h"
#include "link/link.h"

namespace pager::test {
namespace {

class FakeFrames final : public Bus, public FrameEngine {
  public:
    std::array<std::uint16_t, hw::words> cells{};
    bool no_memory = false;   // DO floats high: every bit reads 1
    bool never_ready = false; // a write cycle never ends
    bool ewen = false;
    std::vector<Selection> selections; // as the link gave them
    unsigned writes = 0, ewds = 0;

    // The line-level bus: lines kept, DO released high.
    void raise(std::uint8_t) override {}
    void lower(std::uint8_t) override {}
    void clear() override {}
    bool sample_do() override { return true; }
    bool sample_loop() override { return true; }
    std::size_t queue_do() override {
        batch_.push_back(true);
        return batch_.size() - 1;
    }
    void resolve() override { fresh_ = true; }
    bool sampled(std::size_t i) const override { return batch_[i]; }
    std::size_t batch_samples() const override { return 192; }
    void hold(BusPhase) override {}
    std::uint64_t now_us() override { return now_us_; }
    FrameEngine* frames() override { return this; }
    std::size_t sequential = 64; // words a READ may carry
    std::size_t sequential_words() const override { return sequential; }
    std::string clock_text() const override { return "SK by the test"; }

    std::size_t queue(const Selection& s) override {
        if (fresh_) batch_.clear();
        fresh_ = false;
        selections.push_back(s);
        const std::size_t at = batch_.size();
        // A 3-bit selection is the opcode alone: no address field to take.
        const unsigned op = s.bits >> (s.width - 3) & 3,
                       field = s.width >= 11 ? s.bits >> (s.width - 11) & 0xFF : 0;
        std::size_t address_reads = 0; // address bits given as reads with DI low
        if (s.width == 3 && op == 0b10) {
            address_reads = 8;
            batch_.push_back(true); // DO after the opcode: released
            for (int k = 1; k < 8; ++k)
                batch_.push_back(true); // and after A7 to A1
        }
        if ((s.width == 11 || s.width == 3) && op == 0b10) { // READ: the dummy 0, then words on
            const unsigned first = s.width == 11 ? field : 0;
            batch_.push_back(no_memory);
            for (std::size_t k = 0; k + 1 + address_reads < s.reads; ++k) {
                const std::uint16_t w = cells[(first + k / 16) % hw::words];
                batch_.push_back(no_memory || (w >> (15 - k % 16) & 1));
            }
        } else if (s.width == 11 && op == 0 && field >> 6 == 3) {
            ewen = true;
        } else if (s.width == 11 && op == 0 && field >> 6 == 0) {
            ewen = false;
            ++ewds;
        }
        return at;
    }
    WriteCycle write(const Selection& s, int reads, std::uint64_t min_us) override {
        selections.push_back(s);
        ++writes;
        EXPECT_EQ(s.width, 27);
        EXPECT_GE(reads, 1);
        if (never_ready) {
            now_us_ += min_us;
            return {false, true};
        }
        if (ewen) cells[s.bits >> 16 & 0xFF] = std::uint16_t(s.bits);
        return {true, !no_memory};
    }

  private:
    std::vector<bool> batch_;
    bool fresh_ = true;
    std::uint64_t now_us_ = 0;
};

class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        for (unsigned j = 0; j < hw::words; ++j)
            bus_.cells[j] = std::uint16_t(j * 0x0907u ^ 0x3C00u);
        set_bus(&bus_);
    }
    void TearDown() override { set_bus(nullptr); }
    FakeFrames bus_;
};

TEST_F(Frames, AWholeReadIsFourSequentialReadsEachDummyZeroChecked) {
    AnswerCheck check;
    eeprd();
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], bus_.cells[j]) << j;
    ASSERT_EQ(bus_.selections.size(), 4u);
    // The first gives its address bits as reads: DO after each tells the
    // part's address field.
    EXPECT_EQ(bus_.selections[0].bits, 0b110u);
    EXPECT_EQ(bus_.selections[0].width, 3);
    EXPECT_EQ(bus_.selections[0].reads, 1u + 7 + 1 + 64 * 16);
    for (unsigned g = 1; g < 4; ++g) {
        EXPECT_EQ(bus_.selections[g].bits, 0x600u | g * 64) << g;
        EXPECT_EQ(bus_.selections[g].reads, 1u + 64 * 16) << g;
    }
    EXPECT_EQ(check.answer().reads, 4u);
    EXPECT_TRUE(check.answer().answered());
    EXPECT_TRUE(check.answer().sized);
    EXPECT_EQ(check.answer().dummy_bit, 8);
}

TEST_F(Frames, AnEngineWithoutSequentialReadsReadsEachWordOnItsOwn) {
    bus_.sequential = 1;
    AnswerCheck check;
    eeprd();
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(eeprom[j], bus_.cells[j]) << j;
    ASSERT_EQ(bus_.selections.size(), 256u);
    EXPECT_EQ(bus_.selections[7].bits, 0x607u);
    EXPECT_EQ(bus_.selections[7].reads, 17u);
    EXPECT_EQ(check.answer().reads, 256u);
    EXPECT_TRUE(check.answer().answered());
}

TEST_F(Frames, NoMemoryReadsAllOnesAndFailsTheAnswerCheck) {
    bus_.no_memory = true;
    AnswerCheck check;
    checkwrite();
    for (unsigned j = 0; j < hw::words; ++j)
        ASSERT_EQ(write_check[j], 0xFFFFu) << j;
    EXPECT_EQ(check.answer().dummy_high, 4u);
    EXPECT_FALSE(check.answer().answered());
    // The one-word probe reads its dummy 0 the same way.
    EXPECT_FALSE(probe_word(12).dummy_low);
}

TEST_F(Frames, AWriteIsEwenAWriteAWordWithItsPollAndEwds) {
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = std::uint16_t(~j);
    AnswerCheck check;
    const std::vector<std::uint32_t> which{3, 200};
    ASSERT_TRUE(eepwr_words(which));
    EXPECT_EQ(bus_.cells[3], std::uint16_t(~3u));
    EXPECT_EQ(bus_.cells[200], std::uint16_t(~200u));
    ASSERT_EQ(bus_.selections.size(), 4u);
    EXPECT_EQ(bus_.selections.front().bits, 0x4C0u); // EWEN
    EXPECT_EQ(bus_.selections[1].bits, (1u << 26 | 1u << 24 | 3u << 16 | std::uint16_t(~3u)));
    EXPECT_EQ(bus_.selections.back().bits, 0x400u); // EWDS
    EXPECT_FALSE(bus_.ewen);
    EXPECT_EQ(check.answer().writes, 2u);
    EXPECT_TRUE(check.answer().answered());
}

TEST_F(Frames, AWriteCycleThatNeverEndsClosesTheMemory) {
    bus_.never_ready = true;
    const std::vector<std::uint32_t> which{0, 1, 2};
    EXPECT_FALSE(eepwr_words(which));
    EXPECT_EQ(bus_.writes, 1u);
    EXPECT_EQ(bus_.ewds, 1u);
    EXPECT_FALSE(bus_.ewen);
}

} // namespace
} // namespace pager::test
