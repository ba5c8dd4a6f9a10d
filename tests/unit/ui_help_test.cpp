// The help guide behind F2: the menu, each page's screen, the keys that end
// it, and the form painted again afterwards.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "harness.h"
#include "image/image.h"
#include "image/settings.h"

namespace pager::test {
namespace {

struct Text {
    int col, row;
    std::string text;
};

using ScreenText = std::array<std::string, 25>;

ScreenText screen_of(const std::vector<Text>& texts) {
    ScreenText s;
    s.fill(std::string(80, ' '));
    for (const Text& t : texts)
        s[t.row - 1].replace(t.col - 1, t.text.size(), t.text);
    for (auto& r : s)
        r.resize(80);
    return s;
}

const std::vector<Text> menu = {
    {8, 2, "       Welcom to read our QUORVEX Guide     "},
    {1, 4, "       So that we can serve you better, Thanks !!!"},
    {1, 6, "                        CONTENT"},
    {1, 8, "  1 : Connect Quorvex with Computer."},
    {1, 9, "  2 : Enter to display window"},
    {1, 10, "  3 : Operation Way"},
    {1, 11, "  4 : Note "},
    {1, 12, "  5 : Error Message "},
    {1, 15, "Please input selection[ ]"},
};

const std::vector<Text> install_steps = {
    {8, 10, "  Insert the attach floppy disk to computer, copy the file of disk"},
    {5, 11, "  to hard disk; execute TK-4460M.EXE,if connection is right,it will "},
    {5, 12, "  enter into Quorvex Window."},
};

std::vector<Text> page_text(char page) {
    switch (page) {
    case '1': {
        std::vector<Text> t = {
            {8, 5, "  When accept peripheral interface adapter, include a piece "},
            {5, 6, "  of floppy disk, a peripheral box of writting code with 1  "},
            {5, 7, "  metre wire that there are two edge joint, which one is Db-25"},
            {5, 8, "  connect it on LPT of computer, the other is Db-6 header that "},
            {5, 9, "  will be connected TK-4460M pager,while writting code to pager"},
            {8, 11, "  Insert the attach floppy disk to computer, copy the file of disk"},
            {5, 12, "  to hard disk; execute TK-4460M.EXE,if connection is right,it will "},
            {5, 13, "  enter into Quorvex Window."},
        };
        return t;
    }
    case '2':
        return install_steps;
    case '3':
        return {
            {8, 10, "  Address--input any digit from 8-2097151 for Address, Input '0' it means "},
            {17, 11, "  that corresponding address is disable,"},
            {5, 12, "  enter into Quorvex Window."},
        };
    default:
        return {}; // pages 4 and 5 are empty
    }
}

void expect_screen(const ScreenText& want) {
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(screen().row_text(r), want[r - 1]) << "row " << r;
}

TEST_F(ProgramTest, HelpMenuScreen) {
    keys.fkey(scan::F2);
    ASSERT_TRUE(run().script_ran_out); // waiting for the selection
    expect_screen(screen_of(menu));
    EXPECT_EQ(screen().cursor_col(), 24);
    EXPECT_EQ(screen().cursor_row(), 15);
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(screen().at(c, 2).attr, 7);
}

class HelpPage : public ProgramTest, public ::testing::WithParamInterface<char> {};

TEST_P(HelpPage, ShowsItsTextUntilAKey) {
    keys.fkey(scan::F2).keys({GetParam()});
    ASSERT_TRUE(run().script_ran_out); // waiting for the key that ends the page
    expect_screen(screen_of(page_text(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpPage, ::testing::Values('1', '2', '3', '4', '5'),
                         [](const auto& info) { return std::string("page_") + info.param; });

// After any page and its key the form is back, with the values of the moment.
TEST_F(ProgramTest, HelpEndsWithTheFormPaintedAgain) {
    keys.keys({1}).text("123").keys({13}); // address A = 123, cursor to field 2
    keys.keys({15, ' '});                  // language -> Cyrillic on field 9
    keys.fkey(scan::F2).keys({'3', 'q'});  // page 3, then any key
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(row(1).substr(9, 61),
              "TK3390A/TK3390B  Address codeword EEPROM Programmer   Ver2.08");
    EXPECT_EQ(row(5).substr(1, 38), "(a) Address A (personal) : 123      (b");
    EXPECT_EQ(row(11).substr(41, 38), "(i) Pager Language : Cyrillic         ");
    EXPECT_EQ(row(19).substr(35, 6), "STATUS");
    EXPECT_EQ(screen().at(36, 19).attr, 12);
    EXPECT_EQ(row(22).substr(1, 22), "SPACE-Change SPF Value");
    EXPECT_EQ(code.language, 1);
    // F2 moves on to the next field: from 9 to 10.
    EXPECT_EQ(screen().cursor_col(), 29);
    EXPECT_EQ(screen().cursor_row(), 12);
}

// A field changed by its own keys, then the guide: before F2 and after the
// guide the field shows the same text, the one for the value the next F1
// writes, and so does the rest of the form.
struct FieldCase {
    const char* name;
    std::vector<int> keys; // the change, ending with the cursor anywhere
    int col, row;          // where the field's text starts
    std::string text;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpKeepsField : public ProgramTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(HelpKeepsField, ShowsTheSameTextBeforeAndAfterTheGuide) {
    const FieldCase& c = GetParam();
    keys.keys(c.keys);
    const std::size_t f2 = c.keys.size();
    keys.fkey(scan::F2).keys({'3', 'x'});
    std::array<std::string, 25> before;
    std::array<std::array<int, 80>, 25> before_attrs{};
    keys.before_key = [&](std::size_t taken) {
        if (taken != f2) return;
        for (int r = 1; r <= 25; ++r) {
            before[r - 1] = row(r);
            for (int col = 1; col <= 80; ++col)
                before_attrs[r - 1][col - 1] = screen().at(col, r).attr;
        }
    };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_FALSE(before[0].empty()) << "the script never reached F2";
    EXPECT_EQ(before[c.row - 1].substr(c.col - 1, c.text.size()), c.text) << "before the guide";
    EXPECT_EQ(text_at(c.col, c.row, c.text.size()), c.text) << "after the guide";
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r), before[r - 1]) << "row " << r;
        for (int col = 1; col <= 80; ++col)
            EXPECT_EQ(screen().at(col, r).attr, before_attrs[r - 1][col - 1])
                << "column " << col << ", row " << r;
    }
}

constexpr int Space = ' ', Enter = 13;
constexpr int F5[] = {0, scan::F5};

INSTANTIATE_TEST_SUITE_P(
    Fields, HelpKeepsField,
    ::testing::Values(
        FieldCase{"address_a_typed", {1, '1', '2', '3', Enter}, 29, 5, "123      "},
        FieldCase{"address_b_f5", {2, F5[0], F5[1], F5[0], F5[1]}, 63, 5, "      2"},
        FieldCase{"address_c_typed", {3, '4', '5', Enter}, 29, 6, "45 "},
        FieldCase{"address_d_typed", {4, '9', '9', '9', Enter}, 63, 6, "999 "},
        FieldCase{"address_e_typed", {5, '8', Enter}, 29, 7, "8 "},
        FieldCase{"baud_rate", {6, Space}, 29, 10, "2400"},
        FieldCase{"antenna", {7, Space}, 63, 10, "1"},
        FieldCase{"polarity", {8, Space}, 29, 11, "Negative"},
        FieldCase{"language", {15, Space}, 63, 11, "Cyrillic         "},
        FieldCase{"date_format", {10, Space}, 29, 12, "DD-MM-YY"},
        FieldCase{"lockout_30_seconds", {11, Space}, 66, 12, "30 Seconds"},
        FieldCase{"lockout_60_seconds", {11, Space, Space}, 66, 12, "60 Seconds"},
        FieldCase{"lockout_off_again", {11, Space, Space, Space}, 66, 12, "Disable     "},
        FieldCase{"call_type", {12, Space}, 29, 13, "1,5 address numeric"},
        FieldCase{"unread_alert", {16, Space}, 29, 14, "Disable"},
        FieldCase{"ota", {14, Space}, 29, 15, "Enable "},
        FieldCase{"greeting", {14, Enter, 'H', 'I', Enter}, 29, 16, "HI              "}),
    [](const auto& info) { return std::string(info.param.name); });

// The lockout chosen before the guide is the one F1 writes and the form
// shows after it: 30 seconds, count 54, SPF bit 1 set.
TEST_F(ProgramTest, HelpKeepsTheChosenLockoutThatF1Writes) {
    keys.keys({11, ' '});                 // lockout: off -> 30 seconds
    keys.fkey(scan::F2).keys({'3', 'x'}); // the guide, a page, any key
    keys.fkey(scan::F1).keys({'q'});      // write; any key after its message
    std::string shown_at_f1;
    keys.before_key = [&](std::size_t taken) {
        if (taken == 6) shown_at_f1 = text_at(66, 12, 10);
    };
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(shown_at_f1, "30 Seconds");
    EXPECT_EQ(eeprom[13] & 0xFF, 54u) << "word 13 carries the lockout count";
    EXPECT_NE(eeprom[8] & spf::lockout, 0u);
}

TEST_F(ProgramTest, HelpKeyThatSelectsNothingKeepsTheMenu) {
    keys.fkey(scan::F2).keys({'x'});
    ASSERT_TRUE(run().script_ran_out); // waiting for the key that ends the guide
    expect_screen(screen_of(menu));
}

TEST_F(ProgramTest, HelpKeyThatSelectsNothingThenEnds) {
    keys.fkey(scan::F2).keys({'9', 'y'});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(row(5).substr(1, 28), "(a) Address A (personal) : 0");
    EXPECT_EQ(screen().cursor_col(), 63) << "next field: 2";
    EXPECT_EQ(screen().cursor_row(), 5);
}

// At the menu a key without an ASCII code: its 0 selects nothing, its scan
// code ends the guide.
TEST_F(ProgramTest, HelpFunctionKeyAtTheMenuEndsTheGuide) {
    keys.fkey(scan::F2).fkey(scan::F3);
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(row(19).substr(35, 6), "STATUS");
    EXPECT_EQ(screen().cursor_col(), 63);
    EXPECT_EQ(screen().cursor_row(), 5);
}

// On a page a key without an ASCII code ends the guide with its 0; its scan
// code reaches the dispatcher as a code of its own. Shift+Tab's scan code
// 0x0F is Ctrl+O there, the hot key of field 9.
TEST_F(ProgramTest, HelpScanCodeOfTheEndingKeyReachesTheDispatcher) {
    keys.fkey(scan::F2).keys({'2'}).fkey(scan::ShiftTab);
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(row(19).substr(35, 6), "STATUS");
    EXPECT_EQ(screen().cursor_col(), 63) << "field 9";
    EXPECT_EQ(screen().cursor_row(), 11);
}

} // namespace
} // namespace pager::test
