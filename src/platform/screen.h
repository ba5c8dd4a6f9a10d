// The 80 x 25 text screen as the program sees it: one CP437 character byte and
// one attribute byte per cell, a cursor, a text window and a current attribute.
// The conio-style calls below are what the system's code uses; the back ends
// (terminal, scripted) only present this model and deliver keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pager {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

class Screen {
  public:
    static constexpr int cols = 80;
    static constexpr int rows = 25;

    Screen() { reset(); }
    void reset();
    // Everything of `saved` (cells, window, cursor, attribute) back on this
    // screen, as a change the back ends draw.
    void restore(const Screen& saved);

    // Window in screen coordinates (1-based, inclusive); an invalid one is ignored.
    void window(int left, int top, int right, int bottom);
    void clrscr();
    void gotoxy(int x, int y); // window-relative; outside the window: ignored
    void clreol();
    void textcolor(int color);
    void textattr(int attr);
    int attribute() const { return attr_; }

    // Console write: the current attribute goes into every cell written.
    // Returns the number of bells (code 7) met in the text.
    int console_write(std::string_view bytes) { return write(bytes, true); }
    // Standard-output write: same movement, each cell keeps its attribute.
    int stdout_write(std::string_view bytes) { return write(bytes, false); }

    int wherex() const { return cx_ - left_ + 1; } // window-relative
    int wherey() const { return cy_ - top_ + 1; }
    int cursor_col() const { return cx_; } // screen coordinates
    int cursor_row() const { return cy_; }
    int win_left() const { return left_; }
    int win_top() const { return top_; }
    int win_right() const { return right_; }
    int win_bottom() const { return bottom_; }

    const Cell& at(int col, int row) const { return cells_[row - 1][col - 1]; }
    Cell& at(int col, int row) { return cells_[row - 1][col - 1]; }
    std::string row_text(int row) const; // 80 raw CP437 bytes
    // row_text of each row up to the last with a character on it (none when
    // all are blank): the text a terminal leaves below its prompt at the end.
    std::vector<std::string> text_rows() const;
    // Bumped on every change of a cell, so a back end can skip idle redraws.
    std::uint64_t generation() const { return generation_; }

  private:
    int write(std::string_view bytes, bool set_attr);
    void line_feed();
    void scroll_up();
    void put(int col, int row, Cell c);

    std::array<std::array<Cell, cols>, rows> cells_{};
    int left_ = 1, top_ = 1, right_ = cols, bottom_ = rows;
    int cx_ = 1, cy_ = 1;
    int attr_ = 7;
    std::uint64_t generation_ = 0;
};

// The one screen of the program.
Screen& screen();

// conio-style operations on the one screen; bells go to the console back end.
void window(int left, int top, int right, int bottom);
void clrscr();
void gotoxy(int x, int y);
void clreol();
void textcolor(int color);
void textattr(int attr);
int wherex();
int wherey();
void cputs(std::string_view bytes); // console write
void cprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void stdputs(std::string_view bytes); // standard-output write
void stdprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The notice of a terminal (a console) of cols x rows, too small for the
// form, broken into lines of at most cols columns.
std::vector<std::string> size_notice(int cols, int rows);

} // namespace pager
