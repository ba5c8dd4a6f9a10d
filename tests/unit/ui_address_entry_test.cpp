// Address entry, driven through the whole program with scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "harness.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/ui.h"
#include "ui_test_util.h"

namespace pager::test {
namespace {

// Exactly 40 characters, the width that StoresTheAcceptedValue compares. The wording must match
// the screen letter for letter.
const std::string error_text = "   ERROR !  Your Must Input 8 to 2097151";

// Turns each character into its key code, for the cases that type seven digits and need no closing
// key.
std::vector<int> digits(const std::string& s) {
    return {s.begin(), s.end()};
}

// One script and the state it must leave. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct EntryCase {
    const char* name;
    std::vector<int> keys;      // after Ctrl+A puts the cursor on field 1
    std::uint32_t stored;       // addressA afterwards
    const char* shown;          // columns 29 to 36 of row 5 afterwards
    bool message_stays = false; // no digit came after a rejection
};

class AddressEntry : public ProgramTest, public ::testing::WithParamInterface<EntryCase> {};

// Each entry ends with the value accepted and the cursor on field 2.
TEST_P(AddressEntry, StoresTheAcceptedValue) {
    const EntryCase& c = GetParam();
    code.addressA = 4444444; // an old value, replaced by every entry
    // Key code 1 is Ctrl+A, which jumps to field 1. The case's own keys follow.
    keys.keys({1}).keys(c.keys);
    // The program has no reason to end after an entry, so running out of keys means that it was
    // waiting for the next one.
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(code.addressA, c.stored);
    // Eight columns are compared though a number has at most seven digits, so leftovers of the old
    // 4444444 would show.
    EXPECT_EQ(text_at(29, 5, 8), c.shown);
    EXPECT_EQ(screen().cursor_col(), 63) << "cursor on field 2";
    EXPECT_EQ(screen().cursor_row(), 5);
    EXPECT_EQ(screen().win_right(), 80) << "full-screen window again";
    EXPECT_EQ(text_at(1, 20, 40) == error_text, c.message_stays) << text_at(1, 20, 80);
}

// In the key lists 13 is Enter, 9 is Tab, 8 is Backspace, 27 is Esc, and 0 announces a function or
// arrow key whose scan code follows. Zero is accepted although it lies below 8. In the last case
// 2097152 is rejected at its seventh digit without Enter, so the 8 after it starts a new number
// and Enter stores 8. The second Backspace in backspace_removes_first_too meets an empty entry and
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AddressEntry,
    ::testing::Values(
        EntryCase{"three_digits_enter", {'1', '2', '3', 13}, 123, "123     "},
        EntryCase{"seventh_digit_evaluates_at_once", digits("2097151"), 2097151, "2097151 "},
        EntryCase{"zero_disables", {'0', 13}, 0, "0       "},
        EntryCase{"leading_zeros", digits("0000008"), 8, "0000008 "},
        EntryCase{"tab_ends_like_enter", {'4', '5', 9}, 45, "45      "},
        EntryCase{"backspace_removes_last", {'1', '2', '3', 8, 13}, 12, "12      "},
        EntryCase{"backspace_removes_first_too", {'1', 8, 8, '9', 13}, 9, "9       "},
        EntryCase{"esc_letters_and_function_keys_ignored",
                  {'1', 27, 'a', 0, scan::F1, 0, scan::F5, 0, scan::Up, 0, scan::Down, '2', 13},
                  12,
                  "12      "},
        EntryCase{"rejected_then_empty_enter_stores_0", {'7', 13, 13}, 0, "        ", true},
        EntryCase{"rejected_then_new_number", {'7', 13, '9', '9', 13}, 99, "99      "},
        EntryCase{"seven_digits_rejected_then_retyped",
                  {'2', '0', '9', '7', '1', '5', '2', '8', 13},
                  8,
                  "8       "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, AddressAboveRangeIsRejectedAtTheSeventhDigit) {
    keys.keys({1}).text("2097152");
    ASSERT_TRUE(run().script_ran_out); // still inside the entry, waiting for a key
    EXPECT_EQ(text_at(1, 20, 80), error_text + std::string(80 - error_text.size(), ' '));
    EXPECT_EQ(text_at(29, 5, 8), std::string(8, ' ')) << "field blanked";
    // The label right of the field must survive the blanking, which has to stop before column 38.
    EXPECT_EQ(text_at(38, 5, 3), "(b)");
    EXPECT_EQ(screen().cursor_col(), 29);
    EXPECT_EQ(screen().cursor_row(), 5);
    // keysort counts the digits typed and value holds them, both indexed by field number minus
    // one. A rejection must clear both, or the next number would continue the old one.
    EXPECT_EQ(keysort[0], 0);
    for (auto d : value[0])
        EXPECT_EQ(d, 0);
}

TEST_F(ProgramTest, AddressSevenRejectedAndMessageClearedByNextDigit) {
    std::string status_after_reject, field_after_reject;
    int attr = -1;
    keys.keys({1, '7', 13, '9'});
    // The hook runs before each key is handed over, with the number of keys already taken. The
    // state after the rejection has to be captured here, because the 9 wipes the message before
    // the script ends.
    keys.before_key = [&](std::size_t taken) {
        if (taken == 3) { // the entry waits after the rejection
            status_after_reject = text_at(1, 20, 80);
            field_after_reject = text_at(29, 5, 8);
            // Column 4 holds the first letter of the message, after its three leading blanks.
            attr = screen().at(4, 20).attr;
        }
    };
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(status_after_reject.substr(0, error_text.size()), error_text);
    EXPECT_EQ(field_after_reject, std::string(8, ' '));
    EXPECT_EQ(attr, 7) << "no colour is set for the message";
    EXPECT_EQ(keys.bells, 0);
    // The 9 started a new number: message gone, digit shown, entry goes on.
    EXPECT_EQ(text_at(1, 20, 80), std::string(80, ' '));
    EXPECT_EQ(text_at(29, 5, 2), "9 ");
    // The 9 stands in column 29, so the entry waits in the column after it.
    EXPECT_EQ(screen().cursor_col(), 30);
    EXPECT_EQ(code.addressA, 7u) << "the rejected value stays until the next evaluation";
}

TEST_F(ProgramTest, AddressAtTheTopOfTheRangeIsAccepted) {
    // Key code 4 is Ctrl+D for field 4. No Enter follows, since the seventh digit alone ends the
    // entry.
    keys.keys({4}).text("2097151");
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(code.addressD, 2097151u);
    EXPECT_EQ(text_at(63, 6, 8), "2097151 ");
    EXPECT_EQ(text_at(1, 20, 80), std::string(80, ' '));
    EXPECT_EQ(screen().cursor_col(), 29) << "cursor on field 5";
    EXPECT_EQ(screen().cursor_row(), 7);
}

TEST_F(ProgramTest, AddressEntryOnGroupCallField) {
    keys.keys({5}).text("1000").keys({13});
    ASSERT_TRUE(run().script_ran_out);
    // The fifth address is a variable of its own and not a member of code, so this entry takes a
    // different target from the other four.
    EXPECT_EQ(addressE, 1000u);
    EXPECT_EQ(screen().cursor_col(), 29) << "cursor on field 6";
    EXPECT_EQ(screen().cursor_row(), 10);
}

TEST_F(ProgramTest, AddressEntryRightAlignsTheDigitRow) {
    keys.keys({3}).text("123").keys({13});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(code.addressC, 123u);
    // Digits are collected from the left while typing and moved to the right end when the entry is
    // accepted, so 1, 2, 3 ends up in the last three places.
    const std::array<std::int16_t, 7> right_aligned{0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(value[2], right_aligned);
    EXPECT_EQ(keysort[2], 3);
}

TEST_F(ProgramTest, AddressEntryStartsAfreshEachTime) {
    // The first number fills all seven places and the second only two, so any digit or count left
    // over would spoil the 55.
    keys.keys({1}).text("2097151").keys({1, '5', '5', 13});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(code.addressA, 55u);
    EXPECT_EQ(text_at(29, 5, 8), "55      ");
}

TEST_F(ProgramTest, DigitOnAnSpfFieldStartsNoEntry) {
    keys.keys({6, '5'});
    ASSERT_TRUE(run().script_ran_out);
    // The digit leaves the baud rate as it was, but the cursor still moves on to the next field.
    EXPECT_EQ(text_at(29, 10, 5), "1200 ");
    EXPECT_EQ(screen().cursor_col(), 63) << "cursor on field 7";
    EXPECT_EQ(screen().cursor_row(), 10);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(keysort[std::size_t(i)], 0);
}

// Digits, blanks and the range message go through standard output: every cell
// keeps the colour it had, whatever the current attribute. Only the cleared
// status line takes the current one.
TEST_F(ProgramTest, AddressEntryWritesThroughStandardOutput) {
    fill_with_marker();
    // Sets a current attribute that the checks can tell apart from marker_attr, so a cell written
    // with the current colour gives itself away.
    textattr(0x4F);
    // number_input() takes its field from list, which the main loop would normally have set. Here
    // 2 selects the second address.
    list = 2;
    std::string field_after_reject, status_after_reject;
    bool kept_colour_after_reject = true;
    keys.keys({13, '9', 13}); // 5 then Enter: rejected; then 9 and Enter
    keys.before_key = [&](std::size_t taken) {
        // One key taken means that Enter has rejected the 5 and the 9 is about to be read.
        if (taken != 1) return;
        // Reads columns 62 to 71, one more on each side of the eight field columns, so that a
        // blank too many would replace a marker.
        field_after_reject = cells(62, 5, 10);
        status_after_reject = cells(1, 20, 80);
        for (int c = 63; c <= 70; ++c)
            kept_colour_after_reject &= screen().at(c, 5).attr == marker_attr;
        for (int c = 1; c <= 80; ++c)
            kept_colour_after_reject &= screen().at(c, 20).attr == 0x4F;
    };
    const RunEnd end = run_until_end([] { number_input('5', loop1); });
    // The end came from the entry itself and not from a lack of keys.
    ASSERT_FALSE(end.script_ran_out) << "the 9 was accepted";

    EXPECT_EQ(field_after_reject, "~        ~") << "eight blanks over the digits typed";
    EXPECT_EQ(status_after_reject, error_text + std::string(80 - error_text.size(), ' '));
    EXPECT_TRUE(kept_colour_after_reject);

    EXPECT_EQ(code.addressB, 9u);
    EXPECT_EQ(cells(62, 5, 10), "~9       ~");
    for (int c = 63; c <= 70; ++c)
        EXPECT_EQ(screen().at(c, 5).attr, marker_attr) << c;
    EXPECT_EQ(cells(1, 20, 80), std::string(80, ' ')) << "the new number cleared the message";
    EXPECT_EQ(cells(1, 21, 80), std::string(80, marker)) << "nothing below the status line";
    EXPECT_EQ(screen().win_left(), 1);
    EXPECT_EQ(screen().win_right(), 80);
    EXPECT_EQ(screen().win_bottom(), 25);
}

TEST_F(ProgramTest, AddressEntryBackspaceBlanksOnlyTheLastDigit) {
    fill_with_marker();
    list = 1;
    keys.keys({'2', '3', 8});
    // The entry is still open at this point, so the digits are checked before they are moved to
    // the right.
    ASSERT_TRUE(run_until_end([] { number_input('1', loop1); }).script_ran_out);
    // The first digit and six blanks, columns 29 to 35; the 3 erased.
    EXPECT_EQ(cells(28, 5, 10), "~12     ~~");
    EXPECT_EQ(screen().at(31, 5).attr, marker_attr) << "the blank keeps the cell's colour";
    EXPECT_EQ(screen().cursor_col(), 31);
    EXPECT_EQ(screen().cursor_row(), 5);
    EXPECT_EQ(keysort[0], 2);
    const std::array<std::int16_t, 7> typed{1, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(value[0], typed);
}

TEST_F(ProgramTest, AddressEntryOffTheAddressFieldsDoesNothing) {
    fill_with_marker();
    // The first field after the addresses, one in the middle, and one past the last SPF field, 14.
    for (std::int16_t l : {6, 9, 15}) {
        list = l;
        number_input('1', loop1);
        // It must return without asking for a key, or it would swallow one meant for the form.
        EXPECT_EQ(keys.taken, 0u) << "list " << l;
    }
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(cells(1, r, 80), std::string(80, marker)) << "row " << r;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(keysort[std::size_t(i)], 0);
}

} // namespace
} // namespace pager::test
