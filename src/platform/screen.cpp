/*
 * Keeps a grid of character cells in memory and applies cursor, window and text operations to it.
 * Text runs through write, which moves the cursor inside the window; writing, clearing and
 * scrolling change cells through put, which advances the generation counter. Window and cursor are
 * held in 1-based screen coordinates. The free functions act on one shared Screen, and the text
 * writers pass the bells they met on to the console.
 */
#include "platform/screen.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/console.h"

namespace pager {

void Screen::reset() {
    for (auto& row : cells_)
        row.fill(Cell{});
    left_ = 1, top_ = 1, right_ = cols, bottom_ = rows;
    cx_ = 1, cy_ = 1;
    attr_ = 7;
    // Bumped without comparing cells, so resetting an already blank screen still counts as a
    // change.
    ++generation_;
}

void Screen::restore(const Screen& saved) {
    // The assignment also copies the saved counter, so the current one is kept aside: at 40,
    // restoring a screen saved at 12 gives 41.
    const std::uint64_t generation = generation_;
    *this = saved;
    generation_ = generation + 1; // never back to a generation already drawn
}

void Screen::put(int col, int row, Cell c) {
    Cell& dst = cells_[row - 1][col - 1];
    // Rewriting a cell with the same content leaves the generation alone and causes no redraw.
    // Position is not checked: callers pass 1-based coordinates on the screen.
    if (dst != c) {
        dst = c;
        ++generation_;
    }
}

void Screen::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > cols || bottom > rows || left > right || top > bottom)
        return;
    left_ = left, top_ = top, right_ = right, bottom_ = bottom;
    cx_ = left_, cy_ = top_;
}

void Screen::clrscr() {
    for (int r = top_; r <= bottom_; ++r)
        for (int c = left_; c <= right_; ++c)
            put(c, r, Cell{' ', std::uint8_t(attr_)});
    cx_ = left_, cy_ = top_;
}

void Screen::gotoxy(int x, int y) {
    // In a window whose left edge is 10, x = 3 gives screen column 12.
    int col = left_ + x - 1, row = top_ + y - 1;
    if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
    cx_ = col, cy_ = row;
}

void Screen::clreol() {
    for (int c = cx_; c <= right_; ++c)
        put(c, cy_, Cell{' ', std::uint8_t(attr_)});
}

// Foreground and blink bit; the background stays.
void Screen::textcolor(int color) {
    // With attribute 0x1F, colour 4 gives 0x10 | 0x04 = 0x14.
    attr_ = (attr_ & 0x70) | (color & 0x8F);
}

void Screen::textattr(int attr) {
    attr_ = attr & 0xFF;
}

std::string Screen::row_text(int row) const {
    std::string s(cols, ' ');
    for (int c = 0; c < cols; ++c)
        s[c] = char(cells_[row - 1][c].ch);
    return s;
}

std::vector<std::string> Screen::text_rows() const {
    int last = 0;
    // Later hits overwrite last, so it ends as the lowest row with text; blank rows above that one
    // are kept.
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (at(c, r).ch != ' ' && at(c, r).ch != 0) last = r;
    std::vector<std::string> out;
    for (int r = 1; r <= last; ++r)
        out.push_back(row_text(r));
    return out;
}

void Screen::scroll_up() {
    // cells_ is 0-based, so cells_[r] is the row below r. Going downwards reads each row before it
    // is overwritten. A one-row window skips this loop and is just blanked.
    for (int r = top_; r < bottom_; ++r)
        for (int c = left_; c <= right_; ++c)
            put(c, r, cells_[r][c - 1]);
    for (int c = left_; c <= right_; ++c)
        put(c, bottom_, Cell{' ', std::uint8_t(attr_)});
}

void Screen::line_feed() {
    if (cy_ < bottom_)
        ++cy_;
    else
        scroll_up();
}

int Screen::write(std::string_view bytes, bool set_attr) {
    int bells = 0;
    for (unsigned char ch : bytes) {
        switch (ch) {
        case 7:
            ++bells;
            break;
        case 8:
            if (cx_ > left_) --cx_;
            break;
        case 10:
            line_feed();
            break;
        case 13:
            cx_ = left_;
            break;
        default: {
            // Starting from the existing cell keeps its attribute when set_attr is false.
            Cell c = at(cx_, cy_);
            c.ch = ch;
            if (set_attr) c.attr = std::uint8_t(attr_);
            put(cx_, cy_, c);
            // The wrap comes at once, not with the next character: filling the window's bottom
            // right cell already scrolls it.
            if (++cx_ > right_) {
                cx_ = left_;
                line_feed();
            }
        }
        }
    }
    return bells;
}

Screen& screen() {
    static Screen s;
    return s;
}

void window(int left, int top, int right, int bottom) {
    screen().window(left, top, right, bottom);
}
void clrscr() {
    screen().clrscr();
}
void gotoxy(int x, int y) {
    screen().gotoxy(x, y);
}
void clreol() {
    screen().clreol();
}
void textcolor(int color) {
    screen().textcolor(color);
}
void textattr(int attr) {
    screen().textattr(attr);
}
int wherex() {
    return screen().wherex();
}
int wherey() {
    return screen().wherey();
}

// Runs after the whole text is in the model, since write only counts bells.
static void ring(int bells) {
    for (int i = 0; i < bells; ++i)
        console().bell();
}

void cputs(std::string_view bytes) {
    ring(screen().console_write(bytes));
}
void stdputs(std::string_view bytes) {
    ring(screen().stdout_write(bytes));
}

static std::string vformat(const char* fmt, va_list ap) {
    char buf[512];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return {};
    // vsnprintf returns the untruncated length, so it is capped: 600 becomes 511 characters.
    return std::string(buf, std::size_t(n) < sizeof buf ? std::size_t(n) : sizeof buf - 1);
}

void cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    cputs(s);
}

void stdprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    stdputs(s);
}

namespace {
// Broken at blanks into lines of at most `width` columns (a word longer than
// that is cut).
std::vector<std::string> wrapped(const std::string& text, int width) {
    const std::size_t w = std::size_t(width);
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // At width 5, a 12-letter word gives two full lines, and its last 2 letters start the next
        // line.
        while (word.size() > w) { // no blank to break at
            end_line();
            lines.push_back(word.substr(0, w));
            word.erase(0, w);
        }
        if (!line.empty() && line.size() + 1 + word.size() > w) end_line();
        line += (line.empty() ? "" : " ") + word;
    }
    end_line();
    return lines;
}

} // namespace

std::vector<std::string> size_notice(int cols, int rows) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "pagerprog needs a terminal of 80 x 25; this one is %d x %d. "
                  "Esc ends pagerprog.",
                  cols, rows);
    // A width of 0 would keep the cutting loop in wrapped from ever shortening the word.
    return wrapped(notice, cols > 0 ? cols : 1);
}

} // namespace pager
