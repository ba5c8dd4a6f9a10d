// The key table of the form: from a field, a key, to the field the cursor
// waits on next. Driven through the whole main loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "image/image.h"
#include "image/settings.h"
#include "sim/eeprom93c66.h"
#include "ui/form_layout.h"

namespace pager::test {
namespace {

struct DispatchCase {
    const char* name;
    int from;
    std::vector<int> key;
    int to;
};

class Dispatch : public ProgramTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, MovesTheCursorAsTheKeyTableSays) {
    const DispatchCase& c = GetParam();
    for (int i = 1; i < c.from; ++i)
        keys.keys({13}); // Enter: next field
    keys.keys(c.key);
    std::vector<int> seen; // field at every key read
    keys.before_key = [&](std::size_t) { seen.push_back(field_at_cursor()); };
    RunEnd end = run();
    ASSERT_TRUE(end.script_ran_out);
    ASSERT_GE(seen.size(), std::size_t(c.from));
    EXPECT_EQ(seen[std::size_t(c.from - 1)], c.from) << "did not reach the start field";
    EXPECT_EQ(seen.back(), c.to);
}

const std::vector<DispatchCase> cases = {
    {"up_on_field_1_stays", 1, {0, scan::Up}, 1},
    {"up_moves_back", 5, {0, scan::Up}, 4},
    {"up_from_spf_to_address", 6, {0, scan::Up}, 5},
    {"down_next", 3, {0, scan::Down}, 4},
    {"right_next", 3, {0, scan::Right}, 4},
    {"left_next_like_right", 3, {0, scan::Left}, 4},
    {"enter_next", 12, {13}, 13},
    {"tab_field_1_to_6", 1, {9}, 6},
    {"tab_field_6_to_1", 6, {9}, 1},
    {"tab_elsewhere_next", 3, {9}, 4},
    {"ctrl_a", 10, {1}, 1},
    {"ctrl_b", 10, {2}, 2},
    {"ctrl_c_does_not_stop", 10, {3}, 3},
    {"ctrl_d", 10, {4}, 4},
    {"ctrl_e", 10, {5}, 5},
    {"ctrl_f", 1, {6}, 6},
    {"ctrl_g", 1, {7}, 7},
    {"backspace_is_ctrl_h", 1, {8}, 8},
    {"ctrl_j", 1, {10}, 10},
    {"ctrl_k", 1, {11}, 11},
    {"ctrl_l", 1, {12}, 12},
    {"ctrl_n", 1, {14}, 14},
    {"ctrl_o_language", 1, {15}, 9},
    {"ctrl_p_unread_alert", 1, {16}, 13},
    {"ctrl_i_is_tab", 2, {9}, 3},
    {"ctrl_m_is_enter", 2, {13}, 3},
    {"ctrl_q_unknown", 4, {17}, 4},
    {"ctrl_z_unknown", 4, {26}, 4},
    {"f3", 4, {0, scan::F3}, 4},
    {"f7", 4, {0, scan::F7}, 4},
    {"f8", 4, {0, scan::F8}, 4},
    {"f9", 4, {0, scan::F9}, 4},
    {"f10", 4, {0, scan::F10}, 4},
    {"f11", 4, {0, scan::F11}, 4},
    {"f12", 4, {0, scan::F12}, 4},
    {"home", 7, {0, scan::Home}, 7},
    {"end", 7, {0, scan::End}, 7},
    {"page_up", 7, {0, scan::PgUp}, 7},
    {"page_down", 7, {0, scan::PgDn}, 7},
    {"insert", 7, {0, scan::Insert}, 7},
    {"delete", 7, {0, scan::Delete}, 7},
    {"shift_tab", 7, {0, scan::ShiftTab}, 7},
    {"alt_x", 7, {0, 0x2D}, 7},
    {"letter", 7, {'a'}, 7},
    {"code_above_digits", 7, {58}, 7},
    {"high_code", 7, {200}, 7},
    {"digit_on_spf_field_next", 7, {'5'}, 8},
    {"space_stays", 8, {32}, 8},
    {"space_on_address_stays", 2, {32}, 2},
    {"f5_stays", 2, {0, scan::F5}, 2},
    {"f6_stays", 2, {0, scan::F6}, 2},
    {"f5_on_spf_stays", 9, {0, scan::F5}, 9},
    // Fields whose operation reads keys of its own.
    {"down_on_14_enters_greeting", 14, {0, scan::Down}, 15},
    {"greeting_ends_on_field_1", 14, {13, 13}, 1},
    {"digit_on_address_entry_then_next", 2, {'5', '0', 13}, 3},
    // The operations end on field 1 whatever field they started from; the
    // default adapter has no pager, so both end with their error message.
    {"f1_failed_back_to_field_1", 7, {0, scan::F1, 13}, 1},
    {"f4_failed_back_to_field_1", 12, {0, scan::F4, 13}, 1},
    {"f2_next_field", 3, {0, scan::F2, '9', 'y'}, 4},
    {"f2_on_14_goes_on_to_the_greeting", 14, {0, scan::F2, '9', 'y'}, 15},
};

INSTANTIATE_TEST_SUITE_P(Keys, Dispatch, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, EscClearsTheScreenAndEnds) {
    keys.keys({13, 13, 27});
    RunEnd end = run();
    ASSERT_TRUE(end.exit_status.has_value());
    EXPECT_EQ(*end.exit_status, 0);
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(screen().row_text(r), std::string(80, ' '));
    EXPECT_EQ(screen().cursor_col(), 1);
    EXPECT_EQ(screen().cursor_row(), 1);
}

// Esc ends from whatever window an operation left: the whole screen is
// cleared, not just the narrowed part.
TEST_F(Dispatch, EscClearsTheWholeScreenFromANarrowWindow) {
    keys.keys({27});
    keys.before_key = [](std::size_t) { window(29, 5, 38, 6); };
    RunEnd end = run();
    ASSERT_TRUE(end.exit_status.has_value());
    EXPECT_EQ(*end.exit_status, 0);
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(screen().row_text(r), std::string(80, ' ')) << r;
    EXPECT_EQ(screen().win_left(), 1);
    EXPECT_EQ(screen().win_top(), 1);
    EXPECT_EQ(screen().win_right(), 80);
    EXPECT_EQ(screen().win_bottom(), 25);
}

// A write that succeeds and a read that accepts the image also send the
// cursor back to field 1, from fields other than the first.
TEST_F(Dispatch, F1AndF4ThatSucceedEndOnFieldOne) {
    Eeprom93C66 memory;
    adapter().attach(&memory);
    std::vector<int> seen;
    keys.keys({15}).fkey(scan::F1).keys({13}); // on field 9: write
    keys.keys({12}).fkey(scan::F4).keys({13}); // on field 12: read
    keys.before_key = [&](std::size_t) { seen.push_back(field_at_cursor()); };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[1], 9);
    EXPECT_EQ(seen[4], 1) << "after the write";
    EXPECT_EQ(seen[5], 12);
    EXPECT_EQ(seen[8], 1) << "after the read";
    EXPECT_EQ(row(20), std::string(80, ' '));
    EXPECT_EQ(eeprom[12], 0x5AA5u) << "the read accepted the image";
}

// Leaving the greeting field: bytes below 32 become blanks, bytes from 128 up
// (unsigned) are kept.
TEST_F(Dispatch, GreetingVisitBlanksControlCodesOnly) {
    const std::array<std::uint8_t, 16> before{0x1B, 'A', 0x07, 0xC8, 0x00, 0x1F, ' ',  0x80,
                                              0xFF, 'Z', 0x0D, 0x0A, 0x08, 0x7F, 0x01, '!'};
    const std::array<std::uint8_t, 16> after{' ',  'A', ' ', 0xC8, ' ', ' ',  ' ', 0x80,
                                             0xFF, 'Z', ' ', ' ',  ' ', 0x7F, ' ', '!'};
    welcome = before;
    keys.keys({14, 13, 13}); // to field 14, on to the greeting, Enter keeps it
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(welcome, after);
    EXPECT_EQ(field_at_cursor(), 1);
}

} // namespace
} // namespace pager::test
