// Greeting entry on field 15, driven through the whole program: Ctrl+N puts
// the cursor on field 14 and Enter moves on to the greeting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/ui.h"
#include "ui_test_util.h"

namespace pager::test {
namespace {

const char old_greeting[] = "OLDGREETING12345";

std::string greeting() {
    return std::string(welcome.begin(), welcome.end());
}

struct GreetingCase {
    const char* name;
    std::vector<int> keys; // typed on the greeting field
    std::string stored;    // welcome afterwards, 16 bytes
    std::string shown;     // columns 29 to 50 of row 16 afterwards
};

class GreetingEntry : public ProgramTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingEntry, StoresWhatWasTyped) {
    const GreetingCase& c = GetParam();
    std::memcpy(welcome.data(), old_greeting, 16);
    keys.keys({14, 13}).keys(c.keys);
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(greeting(), c.stored);
    EXPECT_EQ(text_at(29, 16, 22), c.shown);
    EXPECT_EQ(screen().cursor_col(), 29) << "cursor back on field 1";
    EXPECT_EQ(screen().cursor_row(), 5);
}

std::vector<int> typed(const std::string& s, std::vector<int> tail = {13}) {
    std::vector<int> k(s.begin(), s.end());
    k.insert(k.end(), tail.begin(), tail.end());
    return k;
}

std::string padded(const std::string& s, std::size_t n) {
    return s + std::string(n - s.size(), ' ');
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GreetingEntry,
    ::testing::Values(
        GreetingCase{"five_letters", typed("HELLO"), padded("HELLO", 16), padded("HELLO", 22)},
        GreetingCase{"twenty_letters_keep_sixteen", typed("ABCDEFGHIJKLMNOPQRST"),
                     "ABCDEFGHIJKLMNOP", padded("ABCDEFGHIJKLMNOP", 22)},
        GreetingCase{
            "backspace_erases_last", {'A', 'B', 8, 'C', 13}, padded("AC", 16), padded("AC", 22)},
        GreetingCase{"left_erases_like_backspace",
                     {'A', 'B', 0, 0x4B, 'C', 13},
                     padded("AC", 16),
                     padded("AC", 22)},
        GreetingCase{
            "down_ends_the_entry", {'X', 'Y', 0, 0x50}, padded("XY", 16), padded("XY", 22)},
        GreetingCase{"code_127_accepted", {'A', 127, 13}, padded("A\x7f", 16), padded("A\x7f", 22)},
        GreetingCase{"codes_128_to_255_ignored",
                     {200, 'A', 128, 255, 'B', 13},
                     padded("AB", 16),
                     padded("AB", 22)},
        GreetingCase{"everything_erased_gives_blanks",
                     {'A', 'B', 8, 8, 13},
                     std::string(16, ' '),
                     std::string(22, ' ')},
        GreetingCase{
            "erased_then_typed_again", {'A', 'B', 8, 8, 'C', 13}, padded("C", 16), padded("C", 22)},
        GreetingCase{"enter_on_arrival_keeps_old", {13}, old_greeting, padded(old_greeting, 22)},
        GreetingCase{
            "nothing_to_erase_keeps_old", {8, 0, 0x4B, 13}, old_greeting, padded(old_greeting, 22)},
        GreetingCase{"esc_tab_f1_right_up_ignored",
                     {'A', 27, 9, 0, 0x3B, 0, 0x4D, 0, 0x48, 'B', 13},
                     padded("AB", 16),
                     padded("AB", 22)}),
    [](const auto& info) { return std::string(info.param.name); });

// The first character clears 22 columns, and the echo is in colour 7.
TEST_F(ProgramTest, GreetingFirstCharacterClearsTheLine) {
    keys.keys({14, 13, 'Z'});
    ASSERT_TRUE(run().script_ran_out); // waiting inside the entry
    EXPECT_EQ(text_at(29, 16, 23), padded("Z", 22) + ' ');
    EXPECT_EQ(screen().at(29, 16).attr, 7);
    EXPECT_EQ(screen().cursor_col(), 30);
    EXPECT_EQ(welcome[0], 'Z');
    for (std::size_t i = 1; i < 16; ++i)
        EXPECT_EQ(welcome[i], 0) << i;
}

// Leaving field 14 with Down goes to the greeting too; after the entry the
// dispatcher has the keyboard again on field 1.
TEST_F(ProgramTest, GreetingReachedWithDownAndLeftToFieldOne) {
    keys.keys({14, 0, 0x50}).text("HI").keys({13}).text("42").keys({13});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(greeting(), padded("HI", 16));
    EXPECT_EQ(code.addressA, 42u) << "the keys after the entry reached address entry on field 1";
}

// The greeting is written through the console in the current colour: the 22
// cleared columns, the echo and the blank of an erase all take it, and
// nothing outside columns 29 to 50 is touched.
TEST_F(ProgramTest, GreetingWritesThroughTheConsoleInTheCurrentColour) {
    fill_with_marker();
    textattr(0x4F);
    gotoxy(29, 16);
    keys.keys({'A', 'B', 'C', 8, 13});
    ASSERT_FALSE(run_until_end([] { getline(16, welcome.data()); }).script_ran_out);
    EXPECT_EQ(cells(28, 16, 24), "~" + padded("AB", 22) + "~");
    for (int c = 29; c <= 50; ++c)
        EXPECT_EQ(screen().at(c, 16).attr, 0x4F) << c;
    EXPECT_EQ(screen().at(51, 16).attr, marker_attr);
    EXPECT_EQ(cells(1, 15, 80), std::string(80, marker));
    EXPECT_EQ(cells(1, 17, 80), std::string(80, marker));
    EXPECT_EQ(screen().cursor_col(), 31);
    // Without the main loop's clean-up the places behind the text hold 0.
    const std::array<std::uint8_t, 16> stored{'A', 'B'};
    EXPECT_EQ(welcome, stored);
}

} // namespace
} // namespace pager::test
