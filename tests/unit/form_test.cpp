// The painted form, cell by cell: the 25 rows of text and the attribute of
// every cell, right after start-up with the default settings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace pager::test {
namespace {

// '=' stands for the CP437 double rule 0xCD.
const std::vector<std::string> golden_text = {
    "         TK3390A/TK3390B  Address codeword EEPROM Programmer   Ver2.08",
    "",
    "                           Address Identify",
    "",
    " (a) Address A (personal) : 0        (b)Address B (maildrop): 0",
    " (c) Address C (maildrop) : 0        (d)Address D (maildrop): 0",
    " (e) Address E (groupcall): 0",
    "                            Description of SPF",
    "",
    "       (f) Baud Rate      : 1200         (g) Antenna Set    : 0",
    "       (h) Signal Polarity: Positive     (i) Pager Language : English",
    "       (j) Date Format    : MM-DD-YY     (l) Sequential lockout: Disable",
    "       (m) Call type      : Alphanumeric",
    "       (n) Unread alert   : Enable",
    "       (o) OTA function   : Disable",
    "       (p) Greeting word  :",
    "",
    "",
    "===================================STATUS======================================",
    "",
    "===============================================================================",
    " SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit",
    " TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec",
    "",
    "",
};

std::string expected_row(int r) {
    std::string s = golden_text[std::size_t(r - 1)];
    s.resize(80, ' ');
    for (char& c : s)
        if (c == '=') c = char(0xCD);
    return s;
}

// Attribute of every cell: 7, but "STATUS" in light red.
int expected_attr(int col, int row) {
    return (row == 19 && col >= 36 && col <= 41) ? 12 : 7;
}

std::string show(const std::string& row) {
    std::string s = row;
    for (char& c : s)
        if (c == char(0xCD)) c = '=';
    return s;
}

class Form : public ProgramTest {};

TEST_F(Form, PaintedExactlyWithDefaults) {
    RunEnd end = run(); // ends at the first key read, on field 1
    ASSERT_TRUE(end.script_ran_out);
    std::ostringstream diff;
    for (int r = 1; r <= 25; ++r) {
        std::string want = expected_row(r), got = screen().row_text(r);
        if (want != got) {
            std::string mark(80, ' ');
            for (int c = 0; c < 80; ++c)
                if (want[c] != got[c]) mark[c] = '^';
            diff << "row " << r << "\n  want |" << show(want) << "|\n  got  |" << show(got)
                 << "|\n        " << mark << "\n";
        }
        for (int c = 1; c <= 80; ++c) {
            int a = screen().at(c, r).attr;
            if (a != expected_attr(c, r))
                diff << "attribute at " << c << "," << r << ": want " << expected_attr(c, r)
                     << " got " << a << "\n";
        }
    }
    if (!diff.str().empty()) ADD_FAILURE() << diff.str();
    // The cursor waits on field 1; window full, attribute 7.
    EXPECT_EQ(screen().cursor_col(), 29);
    EXPECT_EQ(screen().cursor_row(), 5);
    EXPECT_EQ(screen().win_left(), 1);
    EXPECT_EQ(screen().win_bottom(), 25);
    EXPECT_EQ(screen().attribute(), 7);
    EXPECT_EQ(sim->data(), 0); // all lines low
}

TEST_F(Form, LegendFillsRow23AndCursorWrapsWithoutScroll) {
    run();
    // Row 23 is written to column 80: its last cells are blanks that belong
    // to the row, and row 1 is still the title (no scroll happened).
    EXPECT_EQ(screen().row_text(1).substr(9, 7), "TK3390A");
    EXPECT_EQ(screen().at(80, 19).ch, ' ');
    EXPECT_EQ(screen().at(80, 21).ch, ' ');
    EXPECT_EQ(screen().at(79, 21).ch, 0xCD);
}

} // namespace
} // namespace pager::test
