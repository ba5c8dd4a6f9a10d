// The simulated adapter as detection sees it: echo, loopback, other bases.
#include <gtest/gtest.h>

#include "harness.h"
#include "link/link.h"

namespace pager::test {
namespace {

TEST(SimAdapter, DataEchoesLoopbackFollowsBit1OtherBasesReadFF) {
    SimAdapter a({0x278, false});
    a.out(0x278, 0x55);
    EXPECT_EQ(a.in(0x278), 0x55);
    EXPECT_EQ(a.in(0x279) & 0x10, 0);
    a.out(0x278, 0x57);
    EXPECT_EQ(a.in(0x279) & 0x10, 0x10);
    EXPECT_EQ(a.in(0x279) & 0x20, 0x20); // DO pulled up with no memory
    a.out(0x378, 0x55);
    EXPECT_EQ(a.in(0x378), 0xFF);
    EXPECT_EQ(a.in(0x3BC), 0xFF);
    a.out(0x279, 0x00); // status is read-only
    EXPECT_EQ(a.in(0x278), 0x57);
    EXPECT_EQ(a.accesses(), 11u); // 1 us of simulated time per access
    EXPECT_EQ(a.now_us(), 11u);
}

TEST(SimAdapter, NoAdapterFaultHasNoLoopback) {
    SimAdapter a({0x378, true});
    a.out(0x378, 0x55);
    EXPECT_EQ(a.in(0x378), 0x55); // the port itself works
    a.out(0x378, 0x57);
    EXPECT_EQ(a.in(0x379) & 0x10, 0);
}

class SimDetection : public ProgramTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(SimDetection, FoundAtEachBaseWithLinesLow) {
    adapter({GetParam(), false});
    RunEnd end = run();
    EXPECT_TRUE(end.script_ran_out); // waiting for a key on the form
    EXPECT_EQ(lptdata, GetParam());
    EXPECT_EQ(lptstat, GetParam() + 1);
    EXPECT_EQ(sim->data(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, SimDetection,
                         ::testing::Values(std::uint16_t(0x378), std::uint16_t(0x278),
                                           std::uint16_t(0x3BC)),
                         base_case_name<::testing::TestParamInfo<std::uint16_t>>);

TEST_F(ProgramTest, NoAdapterFaultShowsTheWarningAndEnds) {
    adapter({0x378, true});
    RunEnd end = run();
    ASSERT_TRUE(end.exit_status.has_value());
    EXPECT_EQ(*end.exit_status, 0);
    EXPECT_EQ(text_at(10, 11, 8), "Warning:");
    EXPECT_EQ(keys.taken, 0u);
}

TEST_F(ProgramTest, AdapterAtAnUnprobedBaseIsNotFound) {
    adapter({0x3E8, false});
    RunEnd end = run();
    ASSERT_TRUE(end.exit_status.has_value());
    EXPECT_EQ(text_at(10, 11, 8), "Warning:");
}

} // namespace
} // namespace pager::test
