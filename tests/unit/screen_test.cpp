// The cell model behind the console: window-relative cursor, wrap, scroll,
// control codes and the attributes of the two write paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace pager {
namespace {

// Runs text, cursor moves and clears through a Screen and checks the cells and cursor they leave.
// Two coordinate systems meet here: gotoxy, wherex and wherey count from the window's top left
// corner, while at, cursor_col and cursor_row use screen coordinates, both starting at 1. The
// table-driven cases paint a known background, write one string by either write path and compare
// chosen cells through Probe entries. The plain tests after them cover rejected moves and windows,
// the extent of clears, and how a colour merges into the attribute.
struct Probe {
    int col, row;
    char ch;
    int attr;
};

// Start and end use different origins. In window_relative the window begins at 10,5 and the start
// is 2,2, so X lands at 10+2-1 = 11, 5+2-1 = 6 and the cursor ends at 12,6. Probes are in screen
// coordinates too.
struct WriteCase {
    const char* name;
    int left, top, right, bottom; // window
    int x, y;                     // window-relative start
    std::string text;
    bool console;         // console write (current attribute) or standard output
    int end_col, end_row; // cursor afterwards, screen coordinates
    std::vector<Probe> probes;
    int bells = 0;
};

class ScreenWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ScreenWrite, MovesAndPaintsLikeConio) {
    const WriteCase& c = GetParam();
    Screen s;
    // A background of attribute 0x1E everywhere, so the write paths differ.
    s.textattr(0x1E);
    // Must come before window(), because clrscr fills only the current window and cells outside it
    // would keep attribute 7. Those cells are probed to show that nothing spills over the window's
    // edge.
    s.clrscr();
    s.textattr(0x0C);
    s.window(c.left, c.top, c.right, c.bottom);
    // Has to follow window(), which moves the cursor to the window's top left corner.
    s.gotoxy(c.x, c.y);
    int bells = c.console ? s.console_write(c.text) : s.stdout_write(c.text);
    EXPECT_EQ(bells, c.bells);
    EXPECT_EQ(s.cursor_col(), c.end_col);
    EXPECT_EQ(s.cursor_row(), c.end_row);
    for (const Probe& p : c.probes) {
        EXPECT_EQ(char(s.at(p.col, p.row).ch), p.ch) << "cell " << p.col << "," << p.row;
        EXPECT_EQ(int(s.at(p.col, p.row).attr), p.attr) << "cell " << p.col << "," << p.row;
    }
}

// In wrap_at_window_edge the window is three columns wide and the text starts in its second: a and
// b take columns 11 and 12, c and d go to 10 and 11 of row 6. Wrapping happens as soon as the last
// column is filled: 80 characters on row 23 leave the cursor at 1,24, not waiting at column 80. A
// scrolled-in row is blanked in the current attribute, hence 0x0C at 11,6 in
// scroll_at_window_bottom, while rows 4 and 7 outside the window keep 0x1E.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenWrite,
    ::testing::Values(
        WriteCase{"console_sets_attr",
                  1,
                  1,
                  80,
                  25,
                  5,
                  3,
                  "AB",
                  true,
                  7,
                  3,
                  {{5, 3, 'A', 0x0C}, {6, 3, 'B', 0x0C}, {7, 3, ' ', 0x1E}}},
        WriteCase{"stdout_keeps_attr",
                  1,
                  1,
                  80,
                  25,
                  5,
                  3,
                  "AB",
                  false,
                  7,
                  3,
                  {{5, 3, 'A', 0x1E}, {6, 3, 'B', 0x1E}}},
        WriteCase{"window_relative", 10, 5, 20, 8, 2, 2, "X", true, 12, 6, {{11, 6, 'X', 0x0C}}},
        WriteCase{"wrap_at_window_edge",
                  10,
                  5,
                  12,
                  8,
                  2,
                  1,
                  "abcd",
                  true,
                  12,
                  6,
                  {{11, 5, 'a', 0x0C},
                   {12, 5, 'b', 0x0C},
                   {10, 6, 'c', 0x0C},
                   {11, 6, 'd', 0x0C},
                   {13, 5, ' ', 0x1E}}},
        WriteCase{"scroll_at_window_bottom",
                  10,
                  5,
                  12,
                  6,
                  1,
                  2,
                  "abcd",
                  true,
                  11,
                  6,
                  // "abc" filled row 6, then scrolled to row 5; 'd' on the new row 6
                  {{10, 5, 'a', 0x0C},
                   {12, 5, 'c', 0x0C},
                   {10, 6, 'd', 0x0C},
                   {11, 6, ' ', 0x0C},
                   {10, 4, ' ', 0x1E},
                   {10, 7, ' ', 0x1E}}},
        WriteCase{"line_feed_keeps_column",
                  1,
                  1,
                  80,
                  25,
                  5,
                  3,
                  "A\nB",
                  true,
                  7,
                  4,
                  {{5, 3, 'A', 0x0C}, {6, 4, 'B', 0x0C}}},
        WriteCase{"carriage_return_to_window_left",
                  10,
                  5,
                  20,
                  8,
                  5,
                  1,
                  "A\rB",
                  true,
                  11,
                  5,
                  {{10, 5, 'B', 0x0C}, {14, 5, 'A', 0x0C}}},
        WriteCase{"backspace_steps_back",
                  1,
                  1,
                  80,
                  25,
                  5,
                  3,
                  "AB\bC",
                  true,
                  7,
                  3,
                  {{5, 3, 'A', 0x0C}, {6, 3, 'C', 0x0C}}},
        WriteCase{"backspace_stops_at_window_left",
                  10,
                  5,
                  20,
                  8,
                  1,
                  1,
                  "\b\bA",
                  true,
                  11,
                  5,
                  {{10, 5, 'A', 0x0C}}},
        WriteCase{"bell_is_not_painted",
                  1,
                  1,
                  80,
                  25,
                  5,
                  3,
                  "A\aB",
                  true,
                  7,
                  3,
                  {{5, 3, 'A', 0x0C}, {6, 3, 'B', 0x0C}},
                  1},
        WriteCase{"line_feed_scrolls_full_screen",
                  1,
                  1,
                  80,
                  25,
                  1,
                  25,
                  "Z\n",
                  true,
                  2,
                  25,
                  {{1, 24, 'Z', 0x0C}, {1, 25, ' ', 0x0C}}},
        WriteCase{"full_row_wraps_without_scroll",
                  1,
                  1,
                  80,
                  25,
                  1,
                  23,
                  std::string(80, 'r'),
                  true,
                  1,
                  24,
                  {{80, 23, 'r', 0x0C}, {1, 24, ' ', 0x1E}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, GotoxyOutsideWindowIsIgnored) {
    Screen s;
    s.window(10, 5, 20, 8);
    s.gotoxy(3, 2);
    // The row is valid here, yet wherey must stay 2: a move with one bad coordinate is dropped
    // whole, neither half applied nor clamped to the edge.
    s.gotoxy(12, 1); // column 21: outside
    s.gotoxy(1, 5);  // row 9: outside
    EXPECT_EQ(s.wherex(), 3);
    EXPECT_EQ(s.wherey(), 2);
}

TEST(Screen, InvalidWindowIsIgnoredAndValidOneHomesCursor) {
    Screen s;
    s.window(10, 5, 20, 8);
    // The three bad calls have a left edge of 0, a right edge past column 80, and left beyond
    // right. Each must leave both the window and the cursor as the valid call set them.
    s.window(0, 1, 80, 25);
    s.window(1, 1, 81, 25);
    s.window(30, 5, 20, 8);
    EXPECT_EQ(s.win_left(), 10);
    EXPECT_EQ(s.win_bottom(), 8);
    EXPECT_EQ(s.cursor_col(), 10);
    EXPECT_EQ(s.cursor_row(), 5);
}

TEST(Screen, ClearsUseCurrentAttributeWithinWindow) {
    Screen s;
    s.window(10, 5, 20, 8);
    s.textattr(0x0A);
    // Screen cell 14,6, so clreol has to fill columns 14 to 20 of that row and nothing else.
    // Attribute 7 below marks cells that no clear has touched.
    s.gotoxy(5, 2);
    s.clreol();
    EXPECT_EQ(s.at(13, 6).attr, 7); // before the cursor
    EXPECT_EQ(s.at(14, 6).attr, 0x0A);
    EXPECT_EQ(s.at(20, 6).attr, 0x0A);
    EXPECT_EQ(s.at(21, 6).attr, 7); // outside the window
    EXPECT_EQ(s.cursor_col(), 14);  // clreol leaves the cursor
    s.textattr(0x1F);
    s.clrscr();
    EXPECT_EQ(s.at(10, 5).attr, 0x1F);
    EXPECT_EQ(s.at(20, 8).attr, 0x1F);
    EXPECT_EQ(s.at(9, 5).attr, 7);
    EXPECT_EQ(s.at(10, 9).attr, 7);
    EXPECT_EQ(s.cursor_col(), 10);
    EXPECT_EQ(s.cursor_row(), 5);
}

TEST(Screen, TextcolorChangesForegroundAndBlinkOnly) {
    Screen s;
    s.textattr(0x1E);
    s.textcolor(12);
    EXPECT_EQ(s.attribute(), 0x1C);
    // Bit 7 (blink) and the low four bits come from the argument, bits 4 to 6 (background) stay:
    // 0x1C with 0x8A gives 0x80 + 0x10 + 0x0A = 0x9A.
    s.textcolor(0x8A);
    EXPECT_EQ(s.attribute(), 0x9A);
}

} // namespace
} // namespace pager
