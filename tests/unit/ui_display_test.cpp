// The value display: each field's value to the text written at its position,
// the side effects on code.baud_rate and code.language, and values with no
// name that leave the field's old text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "image/settings.h"
#include "ui/ui.h"
#include "ui_test_util.h"

namespace pager::test {
namespace {

// One row of the table. The code values are compared in every row, so rows for other fields also
// show that the display leaves the baud rate at 0x30 and the language at 0.
struct DisplayCase {
    const char* name;
    // A plain function pointer, so a row's lambda can't capture; it changes the program's globals
    // directly.
    void (*set)();
    int col, row;
    const char* text; // nullptr: nothing written, the old text stays
    int baud_after;   // expected code.baud_rate
    // Expected code.language. Where a language has a name the display takes it from the SPF bits:
    // 0x3000 gives 3, and language_english starts with code.language at 3 but ends at 0 because
    // its bits are 0.
    int language_after;
};

class DisplayField : public ProgramTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayField, WritesItsTextOrNothing) {
    const DisplayCase& c = GetParam();
    c.set();
    // Filled after the setting is made and right before the display, so a cell that no longer
    // holds the marker was written by display_back.
    fill_with_marker();
    display_back();

    if (c.text) {
        const std::string t = c.text;
        // Reads one cell past the text. For "512 " at column 29 the five cells must be "512 ~",
        // which fails both when a trailing blank is missing and when one too many is written.
        EXPECT_EQ(cells(c.col, c.row, t.size() + 1), t + marker);
        // Standard output: the cells keep the colour they had.
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(screen().at(c.col + int(i), c.row).attr, marker_attr);
    } else {
        // Looks at 20 cells but stops at column 80, where the row ends. From column 29 that is the
        // full 20; from column 63 only 81 - 63 = 18 are left, and asking for 20 would compare
        // against a string that is too long.
        const std::size_t n = std::size_t(81 - c.col < 20 ? 81 - c.col : 20);
        EXPECT_EQ(cells(c.col, c.row, n), std::string(n, marker));
    }
    EXPECT_EQ(int(code.baud_rate), c.baud_after);
    EXPECT_EQ(int(code.language), c.language_after);
}

// Masks for set_spf_bits, which clears the field in eepary[8] before setting the new bits. Without
// the clearing, baud 0x10 or 0x20 would merge into the default 0x30 and still read as 1200.
constexpr std::uint32_t baud = spf::baud, lang = spf::language;

// Trailing blanks in the texts are part of the expectation, since they wipe what a longer name
// left behind. The row names become the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, DisplayField,
    ::testing::Values(
        DisplayCase{"baud_512", [] { set_spf_bits(baud, 0x20); }, 29, 10, "512 ", 0x20, 0},
        DisplayCase{"baud_1200", [] { code.baud_rate = 0x10; }, 29, 10, "1200 ", 0x30, 0},
        DisplayCase{"baud_2400", [] { set_spf_bits(baud, 0x10); }, 29, 10, "2400 ", 0x10, 0},
        DisplayCase{"baud_bits_0_keep_text_and_code",
                    [] {
                        // The code starts at 0x20, which is neither the bits' 0 nor the default
                        // 0x30, so finding 0x20 afterwards shows that it was not written from
                        // either.
                        set_spf_bits(baud, 0);
                        code.baud_rate = 0x20;
                    },
                    29, 10, nullptr, 0x20, 0},
        DisplayCase{"antenna_0", [] {}, 63, 10, "0", 0x30, 0},
        DisplayCase{"antenna_1", [] { set_spf_bits(spf::antenna, spf::antenna); }, 63, 10, "1",
                    0x30, 0},
        DisplayCase{"polarity_positive", [] {}, 29, 11, "Positive", 0x30, 0},
        DisplayCase{"polarity_negative", [] { set_spf_bits(spf::polarity, spf::polarity); }, 29, 11,
                    "Negative", 0x30, 0},
        DisplayCase{"language_english", [] { code.language = 3; }, 63, 11, "English         ", 0x30,
                    0},
        DisplayCase{"language_cyrillic", [] { set_spf_bits(lang, 0x1000); }, 63, 11,
                    "Cyrillic         ", 0x30, 1},
        DisplayCase{"language_linguist", [] { set_spf_bits(lang, 0x2000); }, 63, 11,
                    "Linguist        ", 0x30, 2},
        DisplayCase{"language_spanish", [] { set_spf_bits(lang, 0x3000); }, 63, 11,
                    "Spanish         ", 0x30, 3},
        DisplayCase{"language_portuguess", [] { set_spf_bits(lang, 0x4000); }, 63, 11,
                    "Portuguess       ", 0x30, 4},
        DisplayCase{"language_5_no_name",
                    [] {
                        // Bits and code agree on 5 here, so this row is about the missing text;
                        // language_7_leaves_code gives them different values to see whether the
                        // code changes.
                        set_spf_bits(lang, 0x5000);
                        code.language = 5;
                    },
                    63, 11, nullptr, 0x30, 5},
        DisplayCase{"language_6_keeps_code",
                    [] {
                        set_spf_bits(lang, 0x6000);
                        code.language = 6;
                    },
                    63, 11, nullptr, 0x30, 6},
        DisplayCase{"language_7_leaves_code",
                    [] {
                        // The bits say 7 and the code says 2. The 2 must survive, so a value of 7
                        // is not copied into code.language.
                        set_spf_bits(lang, 0x7000);
                        code.language = 2;
                    },
                    63, 11, nullptr, 0x30, 2},
        DisplayCase{"date_mm_dd_yy", [] {}, 29, 12, "MM-DD-YY", 0x30, 0},
        DisplayCase{"date_dd_mm_yy", [] { Date_Format = 1; }, 29, 12, "DD-MM-YY", 0x30, 0},
        DisplayCase{"date_other_value", [] { Date_Format = 7; }, 29, 12, "MM-DD-YY", 0x30, 0},
        DisplayCase{"lockout_off", [] {}, 66, 12, "Disable      ", 0x30, 0},
        DisplayCase{"lockout_30",
                    [] {
                        // The count selects the text only while ReAlert_Time is 1: 54 shows 30
                        // seconds and 104 shows 60.
                        ReAlert_Time = 1;
                        Re1Alert_Count = 54;
                    },
                    66, 12, "30 Seconds", 0x30, 0},
        DisplayCase{"lockout_60",
                    [] {
                        ReAlert_Time = 1;
                        Re1Alert_Count = 104;
                    },
                    66, 12, "60 Seconds", 0x30, 0},
        DisplayCase{"lockout_count_0",
                    [] {
                        // A count of 0 does not mean off; with state 1 it shows the same text as
                        // 104.
                        ReAlert_Time = 1;
                        Re1Alert_Count = 0;
                    },
                    66, 12, "60 Seconds", 0x30, 0},
        DisplayCase{"lockout_state_2",
                    [] {
                        // The count 104 would show 60 seconds in state 1, but in state 2 it is
                        // ignored and the lockout reads as off.
                        ReAlert_Time = 2;
                        Re1Alert_Count = 104;
                    },
                    66, 12, "Disable      ", 0x30, 0},
        DisplayCase{"call_alphanumeric", [] {}, 29, 13, "Alphanumeric       ", 0x30, 0},
        DisplayCase{"call_1_5", [] { Alpha_call = 1; }, 29, 13, "1,5 address numeric", 0x30, 0},
        DisplayCase{"call_numeric", [] { Alpha_call = 2; }, 29, 13, "All numeric        ", 0x30, 0},
        DisplayCase{"call_3_no_name", [] { Alpha_call = 3; }, 29, 13, nullptr, 0x30, 0},
        DisplayCase{"alert_enable", [] {}, 29, 14, "Enable ", 0x30, 0},
        DisplayCase{"alert_disable", [] { Alert_time = 0; }, 29, 14, "Disable", 0x30, 0},
        DisplayCase{"alert_15_no_name", [] { Alert_time = 15; }, 29, 14, nullptr, 0x30, 0},
        DisplayCase{"ota_disable", [] {}, 29, 15, "Disable", 0x30, 0},
        DisplayCase{"ota_enable", [] { ota = 1; }, 29, 15, "Enable ", 0x30, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both settings are the opposite of their defaults, so a display that mixed up the two variables
// or their rows would show the texts swapped.
TEST_F(ProgramTest, DisplayOtaAndAlertAreIndependent) {
    ota = 1;
    Alert_time = 0;
    display_back();
    EXPECT_EQ(cells(29, 15, 7), "Enable ");
    EXPECT_EQ(cells(29, 14, 7), "Disable");
}

// Seven-digit and one-digit values together show that the whole span is blanked whatever the
// length of the number: 9 columns on the left, 8 on the right.
TEST_F(ProgramTest, DisplayClearsAddressSpansUpToTheLabels) {
    code.addressA = 2097151;
    code.addressB = 2097151;
    code.addressC = 8;
    code.addressD = 0;
    addressE = 1234567;
    fill_with_marker();
    display_back();

    // Left spans 29-37: the "(" of "(b)" and "(d)" at column 38 survives.
    EXPECT_EQ(cells(29, 5, 10), "2097151  ~");
    // One digit and eight blanks fill the nine columns; the tenth cell, column 38, keeps its
    // marker.
    EXPECT_EQ(cells(29, 6, 10), "8        ~");
    EXPECT_EQ(cells(29, 7, 10), "1234567  ~");
    // Right spans 63-70.
    EXPECT_EQ(cells(63, 5, 9), "2097151 ~");
    // A zero address is shown as the digit 0, not as an empty span.
    EXPECT_EQ(cells(63, 6, 9), "0       ~");
    // The cell just left of a span must keep its marker too, so the clearing does not start a
    // column early.
    EXPECT_EQ(cells(28, 5, 1), "~");
    EXPECT_EQ(cells(62, 6, 1), "~");
    // The spans are cleared in colour 7 and the digits keep it; the row
    // below each span is untouched.
    for (int c = 29; c <= 37; ++c)
        EXPECT_EQ(screen().at(c, 5).attr, 7) << c;
    for (int c = 63; c <= 70; ++c)
        EXPECT_EQ(screen().at(c, 6).attr, 7) << c;
    EXPECT_EQ(cells(29, 8, 10), std::string(10, marker));

    // Full-screen window, colour 7, cursor on the top left cell.
    EXPECT_EQ(screen().win_left(), 1);
    EXPECT_EQ(screen().win_top(), 1);
    EXPECT_EQ(screen().win_right(), 80);
    EXPECT_EQ(screen().win_bottom(), 25);
    EXPECT_EQ(screen().attribute(), 7);
    EXPECT_EQ(screen().cursor_col(), 1);
    EXPECT_EQ(screen().cursor_row(), 1);
}

// Paints the whole form, labels included, with the longest values. The substring starts at column
// 2 and ends at column 63, the first digit of the right-hand address.
TEST_F(ProgramTest, DisplayAddressLabelsSurviveOnTheForm) {
    code.addressA = 2097151;
    code.addressC = 2097151;
    mainwindows();
    EXPECT_EQ(row(5).substr(1, 62),
              "(a) Address A (personal) : 2097151  (b)Address B (maildrop): 0");
    EXPECT_EQ(row(6).substr(1, 62),
              "(c) Address C (maildrop) : 2097151  (d)Address D (maildrop): 0");
}

TEST_F(ProgramTest, DisplayGreetingStopsAtAZeroByte) {
    // Copied by length because a string copy would stop at the zero in the sixth place. The
    // letters behind it must not appear, and column 34 keeps its marker.
    std::memcpy(welcome.data(), "HELLO\0WORLD12345", 16);
    fill_with_marker();
    display_back();
    EXPECT_EQ(cells(29, 16, 6), "HELLO~");
    EXPECT_EQ(screen().at(29, 16).attr, 7); // console write, colour 7
}

// All 16 places are taken and the literal's closing zero is not copied, so the display has to stop
// by length; the 17th cell shows that it does.
TEST_F(ProgramTest, DisplayGreetingOfSixteenCharactersStaysWhole) {
    std::memcpy(welcome.data(), "ABCDEFGHIJKLMNOP", 16);
    fill_with_marker();
    display_back();
    EXPECT_EQ(cells(29, 16, 17), "ABCDEFGHIJKLMNOP~");
}

// The form at start with every default: the display changes no setting.
TEST_F(ProgramTest, StartShowsEveryDefault) {
    RunEnd end = run();
    // The script is empty, so running out means the program had painted its form and was waiting
    // for a key.
    ASSERT_TRUE(end.script_ran_out);
    for (int r : {5, 6, 7})
        EXPECT_EQ(text_at(29, r, 9), "0        ") << r;
    // Only rows 5 and 6 have an address on the right; row 7 holds address E alone.
    for (int r : {5, 6})
        EXPECT_EQ(text_at(63, r, 8), "0       ") << r;
    EXPECT_EQ(text_at(29, 10, 5), "1200 ");
    EXPECT_EQ(text_at(63, 10, 1), "0");
    EXPECT_EQ(text_at(29, 11, 8), "Positive");
    EXPECT_EQ(text_at(63, 11, 16), "English         ");
    EXPECT_EQ(text_at(29, 12, 8), "MM-DD-YY");
    EXPECT_EQ(text_at(66, 12, 13), "Disable      ");
    EXPECT_EQ(text_at(29, 13, 19), "Alphanumeric       ");
    EXPECT_EQ(text_at(29, 14, 7), "Enable ");
    EXPECT_EQ(text_at(29, 15, 7), "Disable");
    EXPECT_EQ(text_at(29, 16, 16), std::string(16, ' '));

    EXPECT_EQ(code.baud_rate, 0x30);
    EXPECT_EQ(code.language, 0);
    // This word agrees with the two codes above: 0x00B8 & 0x30 is 0x30 for the baud rate, and its
    // language bits, 0x7000, are 0.
    EXPECT_EQ(eepary[8], 0x00B8u);
    EXPECT_EQ(eepary[9], 0xAAAAu);
    EXPECT_EQ(Alert_time, 30);
    EXPECT_EQ(ota, 0);
    EXPECT_EQ(ReAlert_Time, 0u);
    EXPECT_EQ(Alpha_call, 0);
    EXPECT_EQ(PassWord, 0x3D94u);
}

} // namespace
} // namespace pager::test
