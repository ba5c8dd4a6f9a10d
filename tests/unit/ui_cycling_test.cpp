// Value cycling: Space on the SPF fields and F5/F6 on the addresses, as
// tables of (state before, key) -> (state after, text written, SPF word).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/control.h"
#include "harness.h"
#include "image/settings.h"
#include "ui/form_layout.h"
#include "ui/ui.h"
#include "ui_test_util.h"

namespace pager::test {
namespace {

// The variable Space tests on each SPF field.
std::uint32_t state_of(int field) {
    // Reads the unpacked variable and not the SPF word, so the two can be checked separately. The
    // 0 for other fields is never compared, as StepsTheField looks at the state from field 6 on.
    switch (field) {
    case 6:
        return code.baud_rate;
    case 7:
        return code.beep_tone;
    case 8:
        return code.polarity;
    case 9:
        return code.language;
    case 10:
        return Date_Format;
    case 11:
        return ReAlert_Time;
    case 12:
        return Alpha_call;
    case 13:
        return Alert_time;
    case 14:
        return std::uint32_t(ota);
    default:
        return 0;
    }
}

// Puts the cursor on the field's value as the main loop does, then calls op.
void on_field(int field, void (*op)()) {
    // Both are needed: list tells the operation which field it works on, and the cursor decides
    // where its text lands.
    list = std::int16_t(field);
    gotoxy(form::field[std::size_t(field)].col, form::field[std::size_t(field)].row);
    op();
}

// Checks the text and that it ends where expected, against a screen filled with markers
// beforehand.
void expect_written(int field, const char* text) {
    const int col = form::field[std::size_t(field)].col, row = form::field[std::size_t(field)].row;
    if (text) {
        const std::string t = text;
        // The cell after the text must still hold the marker, provided the row has one. From
        // column 63, 17 characters leave column 80 to check, while 18 fill the row.
        if (col + int(t.size()) <= 80)
            EXPECT_EQ(cells(col, row, t.size() + 1), t + marker);
        else
            EXPECT_EQ(cells(col, row, t.size()), t);
        EXPECT_EQ(screen().at(col, row).attr, marker_attr) << "written through standard output";
    } else {
        // Looks at 20 columns, or fewer where the row ends: from column 63 only 18 remain.
        const std::size_t n = std::size_t(std::min(20, 81 - col));
        EXPECT_EQ(cells(col, row, n), std::string(n, marker)) << "nothing written";
    }
}

// One press of Space. The before function sets up the state, and spf_after is the complete SPF
// word, so a change to a foreign bit fails as well.
struct SpaceCase {
    const char* name;
    int field;
    void (*before)();
    std::uint32_t state_after;
    const char* text; // nullptr: nothing written
    std::uint32_t spf_after;
    std::uint32_t count_after = 0; // ReAlert_Count
};

class SpaceKey : public ProgramTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(SpaceKey, StepsTheField) {
    const SpaceCase& c = GetParam();
    c.before();
    // Fills the screen after the setup and right before the key, so that each cell without a
    // marker was written by spf_value().
    fill_with_marker();
    on_field(c.field, spf_value);

    // The operation leaves list one below the field. SpaceCyclesBaudRateOnTheForm shows that the
    // main loop then comes back to the same field.
    EXPECT_EQ(list, c.field - 1) << "the cursor stays on its field";
    expect_written(c.field, c.text);
    if (c.field >= 6) {
        EXPECT_EQ(state_of(c.field), c.state_after);
    }
    EXPECT_EQ(eepary[8], c.spf_after);
    // Checked for every field, so a key on another field must leave the lockout count at 0.
    EXPECT_EQ(ReAlert_Count, c.count_after);
}

// For cases that start from the fixture's defaults, where the SPF word is 0xB8.
void nothing() {}

// Each row's SPF word follows from 0xB8. For 2400 baud the bits under 0x30 become 0x10, so 0xB8
// turns into 0x98, and for 512 they become 0x20, giving 0xA8. The language number sits in bits 12
// to 14, so language 2 gives 0x20B8. Trailing blanks in the texts are part of what is written and
// must match.
INSTANTIATE_TEST_SUITE_P(
    Table, SpaceKey,
    ::testing::Values(
        // Baud rate: 1200 -> 2400 -> 512 -> 1200.
        SpaceCase{"baud_1200_to_2400", 6, nothing, 0x10, "2400", 0x98},
        SpaceCase{"baud_2400_to_512", 6,
                  [] {
                      // The variable and its SPF bits are set as a pair. The first argument of
                      // set_spf_bits() is the mask and the second the new value under it.
                      code.baud_rate = 0x10;
                      set_spf_bits(0x30, 0x10);
                  },
                  0x20, "512 ", 0xA8},
        SpaceCase{"baud_512_to_1200", 6,
                  [] {
                      code.baud_rate = 0x20;
                      set_spf_bits(0x30, 0x20);
                  },
                  0x30, "1200", 0xB8},
        SpaceCase{"baud_state_0_nothing", 6, [] { code.baud_rate = 0; }, 0, nullptr, 0xB8},
        // Antenna: the unpacked bit decides, even when the SPF bit disagrees.
        SpaceCase{"antenna_0_to_1", 7, nothing, 1, "1", 0xF8},
        SpaceCase{"antenna_1_to_0", 7,
                  [] {
                      // The variable and bit 6 agree here. The two read_left cases below set just
                      // one of them and get the result that the variable calls for.
                      code.beep_tone = 1;
                      set_spf_bits(0x40, 0x40);
                  },
                  0, "0", 0xB8},
        SpaceCase{"antenna_read_left_bit_6_set", 7, [] { set_spf_bits(0x40, 0x40); }, 1, "1", 0xF8},
        SpaceCase{"antenna_read_left_bit_6_clear", 7, [] { code.beep_tone = 1; }, 0, "0", 0xB8},
        // Polarity.
        SpaceCase{"polarity_to_negative", 8, nothing, 0x80, "Negative", 0x80B8},
        SpaceCase{"polarity_to_positive", 8,
                  [] {
                      // The variable uses 0x80 for negative, while the SPF word keeps the same
                      // setting in bit 15.
                      code.polarity = 0x80;
                      set_spf_bits(0x8000, 0x8000);
                  },
                  0, "Positive", 0xB8},
        SpaceCase{"polarity_read_left_bit_15_set", 8, [] { set_spf_bits(0x8000, 0x8000); }, 0x80,
                  "Negative", 0x80B8},
        SpaceCase{"polarity_other_value_to_positive", 8, [] { code.polarity = 1; }, 0, "Positive",
                  0xB8},
        // Language: the Space key's own texts.
        SpaceCase{"language_to_cyrillic", 9, nothing, 1, "Cyrillic         ", 0x10B8},
        SpaceCase{"language_to_linguist", 9, [] { code.language = 1; }, 2, "Linguist         ",
                  0x20B8},
        SpaceCase{"language_to_spanish", 9, [] { code.language = 2; }, 3, "Spanish        ",
                  0x30B8},
        SpaceCase{"language_to_portuguese", 9, [] { code.language = 3; }, 4, "Portuguese        ",
                  0x40B8},
        SpaceCase{"language_to_english", 9,
                  [] {
                      // The last language wraps to 0, which clears all three bits under 0x7000 and
                      // takes 0x40B8 back to 0xB8.
                      code.language = 4;
                      set_spf_bits(0x7000, 0x4000);
                  },
                  0, "English         ", 0xB8},
        SpaceCase{"language_5_nothing", 9,
                  [] {
                      // Three bits can hold 5, 6 and 7, but the cycle has only the languages 0 to
                      // 4. Such a value stays as it is, in the variable as in the SPF word.
                      code.language = 5;
                      set_spf_bits(0x7000, 0x5000);
                  },
                  5, nullptr, 0x50B8},
        SpaceCase{"language_6_nothing", 9,
                  [] {
                      code.language = 6;
                      set_spf_bits(0x7000, 0x6000);
                  },
                  6, nullptr, 0x60B8},
        SpaceCase{"language_7_nothing", 9,
                  [] {
                      code.language = 7;
                      set_spf_bits(0x7000, 0x7000);
                  },
                  7, nullptr, 0x70B8},
        // Date format: the unpacked value is the opposite of bit 3.
        SpaceCase{"date_to_dd_mm_yy", 10, nothing, 1, "DD-MM-YY", 0xB0},
        SpaceCase{"date_to_mm_dd_yy", 10,
                  [] {
                      // A 1 in the variable belongs to a cleared bit 3, so going back to 0 sets
                      // the bit again: 0xB0 becomes 0xB8.
                      Date_Format = 1;
                      set_spf_bits(0x08, 0);
                  },
                  0, "MM-DD-YY", 0xB8},
        SpaceCase{"date_other_value_to_mm_dd_yy", 10,
                  [] {
                      // Any value other than 0 counts as the second format, so 5 goes to 0 just as
                      // 1 does.
                      Date_Format = 5;
                      set_spf_bits(0x08, 0);
                  },
                  0, "MM-DD-YY", 0xB8},
        // Sequential lockout.
        SpaceCase{"lockout_off_to_30", 11, nothing, 1, "30 Seconds", 0xBA, 54},
        SpaceCase{"lockout_30_to_60", 11,
                  [] {
                      // Both lockout times set bit 1, so the SPF word stays 0xBA from 30 to 60
                      // seconds. Only the count, 54 or 104, tells them apart.
                      ReAlert_Time = 1;
                      ReAlert_Count = 54;
                      set_spf_bits(0x02, 0x02);
                  },
                  2, "60 Seconds", 0xBA, 104},
        SpaceCase{"lockout_60_to_off", 11,
                  [] {
                      // Switching off must clear the count together with bit 1, or a time would
                      // remain for a disabled lockout.
                      ReAlert_Time = 2;
                      ReAlert_Count = 104;
                      set_spf_bits(0x02, 0x02);
                  },
                  0, "Disable     ", 0xB8, 0},
        SpaceCase{"lockout_read_1_with_104", 11,
                  [] {
                      // The state says 30 seconds while the count is already that of 60. The state
                      // decides the step, so the result is the normal 60 second setting.
                      ReAlert_Time = 1;
                      ReAlert_Count = Re1Alert_Count = 104;
                      set_spf_bits(0x02, 0x02);
                  },
                  2, "60 Seconds", 0xBA, 104},
        SpaceCase{"lockout_state_3_nothing", 11,
                  [] {
                      // A count of 7 matches none of the settings, so it proves that an unknown
                      // state leaves the count alone.
                      ReAlert_Time = 3;
                      ReAlert_Count = 7;
                  },
                  3, nullptr, 0xB8, 7},
        // Call type: no SPF bits.
        SpaceCase{"call_0_to_1", 12, nothing, 1, "1,5 address numeric", 0xB8},
        SpaceCase{"call_1_to_2", 12, [] { Alpha_call = 1; }, 2, "All numeric        ", 0xB8},
        SpaceCase{"call_2_to_0", 12, [] { Alpha_call = 2; }, 0, "Alphanumeric       ", 0xB8},
        SpaceCase{"call_3_nothing", 12, [] { Alpha_call = 3; }, 3, nullptr, 0xB8},
        // Unread alert.
        SpaceCase{"alert_to_disable", 13, nothing, 0, "Disable", 0xB8},
        SpaceCase{"alert_to_enable", 13, [] { Alert_time = 0; }, 30, "Enable ", 0xB8},
        SpaceCase{"alert_15_nothing", 13, [] { Alert_time = 15; }, 15, nullptr, 0xB8},
        // OTA function.
        SpaceCase{"ota_to_enable", 14, nothing, 1, "Enable ", 0xB8},
        SpaceCase{"ota_to_disable", 14, [] { ota = 1; }, 0, "Disable", 0xB8},
        // Not an SPF field.
        SpaceCase{"address_field_nothing", 3, [] { code.addressC = 77; }, 0, nullptr, 0xB8}),
    [](const auto& info) { return std::string(info.param.name); });

// Bits no field edits (0, 2, 7, 8-11) survive every Space on every field.
TEST_F(ProgramTest, SpaceKeepsUneditedSpfBits) {
    // The edited fields own the bits 0xF07A: polarity, language, antenna, baud rate, date and
    // lockout. 0x0F85 is exactly the rest of the 16 bits.
    eepary[8] = 0x0F85; // bits 0, 2, 7, 8-11 set, every edited field at 0
    // Six rounds are one more than the longest cycle, the five languages, so each field also wraps
    // at least once.
    for (int round = 0; round < 6; ++round)
        for (int field = 6; field <= 14; ++field) {
            on_field(field, spf_value);
            // The mask includes the upper half as well, so a bit that strays above bit 15 is
            // caught too.
            EXPECT_EQ(eepary[8] & 0xFFFF0F85u, 0x0F85u) << "field " << field;
        }
}

// One press of F5 or F6. For SPF fields before and after have no meaning, since only the addresses
// are set and compared.
struct StepCase {
    const char* name;
    int field;
    bool up; // F5, else F6
    std::uint32_t before, after;
    const char* text; // nullptr: nothing written
};

class StepKey : public ProgramTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepKey, StepsTheAddress) {
    const StepCase& c = GetParam();
    if (c.field <= 5) address_field(c.field) = c.before;
    // Stepping an address must not touch the SPF word, so its value is kept for the comparison at
    // the end.
    const std::uint32_t spf_before = eepary[8];
    fill_with_marker();
    // F5 is value_inc and F6 is value_dec. Both work on the field that list names.
    on_field(c.field, c.up ? value_inc : value_dec);

    EXPECT_EQ(list, c.field - 1);
    expect_written(c.field, c.text);
    if (c.field <= 5) {
        EXPECT_EQ(address_field(c.field), c.after);
    }
    EXPECT_EQ(eepary[8], spf_before);
}

// F5 stops at 2097151. F6 leaves every value up to 8 unchanged, so 9 becomes 8 while 8, 1 and 0
// stay. The number is written again even when it didn't change, aligned right in seven columns. On
// an SPF field neither key writes anything.
INSTANTIATE_TEST_SUITE_P(
    Table, StepKey,
    ::testing::Values(StepCase{"f5_from_0", 1, true, 0, 1, "      1"},
                      StepCase{"f5_below_top", 2, true, 2097150, 2097151, "2097151"},
                      StepCase{"f5_at_top", 2, true, 2097151, 2097151, "2097151"},
                      StepCase{"f5_on_e", 5, true, 99, 100, "    100"},
                      StepCase{"f6_from_1", 3, false, 1, 1, "      1"},
                      StepCase{"f6_from_0", 4, false, 0, 0, "      0"},
                      StepCase{"f6_at_8", 4, false, 8, 8, "      8"},
                      StepCase{"f6_from_9", 5, false, 9, 8, "      8"},
                      StepCase{"f6_from_top", 1, false, 2097151, 2097150, "2097150"},
                      StepCase{"f5_on_spf_field", 6, true, 0, 0, nullptr},
                      StepCase{"f6_on_spf_field", 14, false, 0, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the whole program: Space three times on the baud rate, the cursor
// back on the field after each press.
TEST_F(ProgramTest, SpaceCyclesBaudRateOnTheForm) {
    std::vector<std::string> seen;
    std::vector<std::pair<int, int>> cursor;
    keys.keys({6, ' ', ' ', ' '});
    keys.before_key = [&](std::size_t taken) {
        // Two keys taken are the jump to field 6 and the first Space. The hook also runs for the
        // read that finds the script empty, which gives the third sample.
        if (taken >= 2) {
            seen.push_back(text_at(29, 10, 5));
            cursor.emplace_back(screen().cursor_col(), screen().cursor_row());
        }
    };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(seen.size(), 3u);
    // The display's "1200 " left its blank; Space writes four columns.
    EXPECT_EQ(seen[0], "2400 ");
    // The four columns written include a blank after 512, which covers the last 0 of 2400.
    EXPECT_EQ(seen[1], "512  ");
    EXPECT_EQ(seen[2], "1200 ");
    for (auto p : cursor)
        EXPECT_EQ(p, std::make_pair(29, 10));
    // Three presses complete the cycle, so the SPF word is back at its starting value.
    EXPECT_EQ(eepary[8], 0x00B8u);
}

TEST_F(ProgramTest, F5AndF6OnTheForm) {
    // Key code 2 is Ctrl+B for field 2. No key moves the cursor between the steps, so all three
    // act on the same address only if each one returns to it.
    keys.keys({2}).fkey(scan::F5).fkey(scan::F5).fkey(scan::F6);
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(code.addressB, 2u); // 0 -> 1 -> 2, and F6 keeps everything up to 8
    // Stepped values are aligned right, unlike typed ones, which start at the left edge of the
    // field.
    EXPECT_EQ(text_at(63, 5, 8), "      2 ");
    EXPECT_EQ(screen().cursor_col(), 63);
    EXPECT_EQ(screen().cursor_row(), 5);
}

} // namespace
} // namespace pager::test
