#include "platform/terminal.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/screen.h"

namespace pager {

namespace {
constexpr int esc_delay_ms = 25;
// DOS colour index to curses colour.
constexpr short dos_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool locale_is_utf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// LC_ALL, LC_CTYPE or LANG, the first one set, names a UTF-8 locale.
bool locale_named_utf8() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string name(v);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    }
    return false;
}

// The glyph of a CP437 byte as one character of the current (non-UTF-8)
// locale, such as é or ° in ISO-8859-1; 0 when the locale has none.
wchar_t locale_glyph(std::uint8_t c) {
    const wchar_t wc = wchar_t(cp437_to_unicode[c]);
    if (c >= 0x20 && c < 0x7F) return wc;
    if (c < 0x20 || c == 0x7F) return 0; // the PC's glyphs of control codes: none are in 8-bit sets
    char mb[MB_LEN_MAX];
    std::mbstate_t st{};
    return std::wcrtomb(mb, wc, &st) == 1 ? wc : 0;
}

// A terminfo string, or "" when the entry has none.
std::string cap(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? std::string(s) : std::string();
}

// Sequences that common terminfo entries lack, so they do not arrive as Esc
// followed by letters. Only sequences the entry leaves free are added.
void define_missing_keys() {
    struct {
        const char* seq;
        int key;
    } const extra[] = {
        {"\033OM", KEY_ENTER},   {"\033[1~", KEY_HOME},   {"\033[4~", KEY_END},
        {"\033[7~", KEY_HOME},   {"\033[8~", KEY_END},    {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},     {"\033OH", KEY_HOME},    {"\033OF", KEY_END},
        {"\033[Z", KEY_BTAB},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
        {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},  {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
        {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},
        {"\033[[D", KEY_F(4)},   {"\033[[E", KEY_F(5)},   {"\033[A", KEY_UP},
        {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},   {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},    {"\033OC", KEY_RIGHT},
        {"\033OD", KEY_LEFT},
    };
    for (const auto& e : extra)
        if (key_defined(e.seq) == 0) define_key(e.seq, e.key);
}

// Line drawing through the terminal's alternate character set, for a
// terminal without Unicode; 0 for a byte that is no line or block.
chtype acs_line(std::uint8_t c) {
    // Built on each call: the ACS_* values read acs_map, filled when the screen starts.
    struct Line {
        const char* codes; // CP437 bytes drawn with this glyph
        chtype glyph;
    } const lines[] = {
        {"\xC4\xCD", ACS_HLINE},
        {"\xB3\xBA", ACS_VLINE},
        {"\xDA\xC9\xD5\xD6", ACS_ULCORNER},
        {"\xBF\xBB\xB8\xB7", ACS_URCORNER},
        {"\xC0\xC8\xD4\xD3", ACS_LLCORNER},
        {"\xD9\xBC\xBE\xBD", ACS_LRCORNER},
        {"\xC3\xCC\xC6\xC7", ACS_LTEE},
        {"\xB4\xB9\xB5\xB6", ACS_RTEE},
        {"\xC2\xCB\xD1\xD2", ACS_TTEE},
        {"\xC1\xCA\xCF\xD0", ACS_BTEE},
        {"\xC5\xCE\xD7\xD8", ACS_PLUS},
        {"\xB0\xB1\xB2", ACS_CKBOARD},
        {"\xDB\xDC\xDD\xDE\xDF\xFE", ACS_BLOCK},
        {"\xF8", ACS_DEGREE},
        {"\xF1", ACS_PLMINUS},
        {"\xF9\xFA\x07", ACS_BULLET},
    };
    for (const Line& l : lines)
        if (c && std::strchr(l.codes, char(c))) return l.glyph;
    return 0;
}

// The terminal's input has ended or fails: hung up, end of file, or an error.
bool input_lost() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false; // a signal: asked again on the next read
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    int pending = 0;
    // Readable with nothing to read is the end of input.
    return (p.revents & POLLIN) && (::ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending == 0);
}

// Why the terminal type cannot be driven, or "" when it can.
std::string terminfo_problem(const std::string& type);

} // namespace

TerminalConsole::TerminalConsole() {
    // The terminal's own locale decides what can be drawn. Only a UTF-8
    // locale that is named but not installed falls back to C.UTF-8; any
    // other locale is kept, and the form drawn with what it can show.
    if (!std::setlocale(LC_ALL, "") && locale_named_utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
    utf8_ = locale_is_utf8();
    // ncurses sets the modes of the terminal it writes to.
    save_terminal_state(STDOUT_FILENO);
    const char* t = std::getenv("TERM");
    std::string type = t ? t : "";
    for (char& c : type) // the name goes into an error message: no control codes
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (type.empty())
        throw TerminalError{"TERM is not set; set it to this terminal's type, such as xterm"};
    const std::string problem = terminfo_problem(type);
    if (!problem.empty()) throw TerminalError{problem};
    term_ = newterm(nullptr, stdout, stdin);
    if (!term_)
        throw TerminalError{"cannot drive terminal type '" + type +
                            "'; set TERM to a type this system knows, such as xterm"};
    active_ = true;
    // What a crash writes before it gives the terminal its modes back: CAN
    // to break off a sequence cut in half, then normal colours, a visible
    // cursor, keypad off, the normal screen.
    // Appended piece by piece: g++ 12 at -O3 takes "literal" + string for
    // an overlapping copy (-Wrestrict) and warnings are errors here.
    std::string reset(1, '\030');
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
        reset += cap(name);
    reset += "\r\n";
    set_crash_reset_sequence(reset.c_str());
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(esc_delay_ms);
    define_missing_keys();
    if (has_colors()) {
        start_color();
        colors_ = COLORS;
        // Light grey on an explicit black, also where the form does not reach.
        if (colors_ >= 8) bkgdset(chtype(' ') | COLOR_PAIR(pair_for(7, 0)));
    }
    shadow_.fill({});
}

TerminalConsole::~TerminalConsole() {
    shutdown();
}

int TerminalConsole::pair_for(int fg, int bg) {
    short& p = pair_of_[fg][bg];
    if (p == 0 && pairs_used_ + 1 < COLOR_PAIRS) {
        p = short(++pairs_used_);
        short cfg = dos_to_curses[fg & 7];
        if ((fg & 8) && colors_ >= 16) cfg = short(cfg + 8);
        init_pair(p, cfg, dos_to_curses[bg]);
    }
    return p;
}

void TerminalConsole::draw_cell(int col, int row, const Cell& cell) {
    const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    short pair = 0;
    if (colors_ >= 8) {
        pair = short(pair_for(fg, bg));
        if ((fg & 8) && colors_ < 16) a |= A_BOLD;
    } else {
        if (fg & 8) a |= A_BOLD;
        if (bg) a |= A_REVERSE;
    }
    if (utf8_) {
        wchar_t wc[2] = {wchar_t(cp437_to_unicode[cell.ch]), 0};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(row - 1, col - 1, &cc);
    } else if (wchar_t wc = locale_glyph(cell.ch)) { // the locale's own character
        wchar_t wcs[2] = {wc, 0};
        cchar_t cc;
        setcchar(&cc, wcs, a, pair, nullptr);
        mvadd_wch(row - 1, col - 1, &cc);
    } else if (chtype line = acs_line(cell.ch)) {
        mvaddch(row - 1, col - 1, line | a | COLOR_PAIR(pair));
    } else {
        mvaddch(row - 1, col - 1,
                chtype(static_cast<unsigned char>(cp437_to_ascii(cell.ch))) | a | COLOR_PAIR(pair));
    }
}

void TerminalConsole::draw() {
    int h, w;
    getmaxyx(stdscr, h, w);
    const Screen& s = screen();
    const DrawPlan::Step step = plan_.next(h >= Screen::rows && w >= Screen::cols, s.generation());
    if (step == DrawPlan::Step::notice) {
        erase();
        int y = 0;
        for (const std::string& line : size_notice(w, h))
            if (y < h) mvaddnstr(y++, 0, line.c_str(), w);
    } else if (step != DrawPlan::Step::none) {
        const bool all = step == DrawPlan::Step::all;
        if (all) clear(); // the whole screen is sent again
        for (int r = 1; r <= Screen::rows; ++r) {
            for (int c = 1; c <= Screen::cols; ++c) {
                const Cell cell = s.at(c, r);
                Cell& old = shadow_[std::size_t((r - 1) * Screen::cols + (c - 1))];
                if (!all && old == cell) continue;
                old = cell;
                draw_cell(c, r, cell);
            }
        }
    }
    if (!plan_.notice_up()) move(s.cursor_row() - 1, s.cursor_col() - 1);
    refresh();
}

RawRead TerminalConsole::read_raw(int timeout_ms) {
    timeout(timeout_ms);
    wint_t wc;
    int r = get_wch(&wc);
    if (r == ERR) {
        // A terminal gone without a SIGHUP reaching us (its pty master closed
        // while it is not our controlling terminal) reads as an error or an
        // end of input at once, forever: a hang-up, not "no key yet".
        if (input_lost()) note_hangup();
        return raw_none();
    }
    return r == KEY_CODE_YES ? raw_keycode(int(wc)) : raw_char(int(wc));
}

bool TerminalConsole::pump(int timeout_ms) {
    RawRead first;
    if (leftover_) {
        first = *leftover_;
        leftover_.reset();
    } else {
        first = read_raw(timeout_ms);
        if (first.kind == RawRead::None) return false;
    }
    DosKey k = decode_input(
        first, [this] { return read_raw(esc_delay_ms); }, leftover_);
    if (k.kind == DosKey::Resize) {
        plan_.redraw_all();
        draw();
    } else if (k.kind == DosKey::Codes) {
        queue(k.codes);
    }
    return true;
}

void TerminalConsole::discard_typeahead() {
    // All the terminal holds is read (a resize among it is still drawn),
    // then every key is dropped.
    while (pump(0)) {
    }
    pending_.clear();
    leftover_.reset();
}

void TerminalConsole::bell() {
    if (active_) beep();
}

void TerminalConsole::shutdown(bool keep_text) {
    if (!active_) return;
    if (keep_text) {
        // A normal end: the terminal itself is cleared before it is given
        // back (Esc clears the screen), also where there is no alternate
        // screen to leave and after a resize; the last message is printed
        // again below.
        clear();
        refresh();
    }
    endwin();
    delscreen(term_);
    term_ = nullptr;
    active_ = false;
    set_crash_reset_sequence(""); // the terminal is in its own modes again
    if (!keep_text) return;
    std::string out;
    for (const std::string& row : screen().text_rows()) {
        std::string line;
        for (const char byte : row) {
            const auto ch = static_cast<std::uint8_t>(byte);
            wchar_t wc;
            if (utf8_) {
                put_cp437_utf8(line, ch);
            } else if ((wc = locale_glyph(ch)) != 0) {
                char mb[MB_LEN_MAX];
                std::mbstate_t st{};
                std::size_t n = std::wcrtomb(mb, wc, &st);
                line.append(mb, n);
            } else {
                line += cp437_to_ascii(ch);
            }
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace pager

// Last: term.h names a macro after every capability (bell, lines, ...).
#include <term.h>

namespace pager {
namespace {
// The terminfo entry is looked up on its own first, so that a type ncurses
// cannot drive is refused before anything is sent to the terminal.
std::string terminfo_problem(const std::string& type) {
    int err = 0;
    if (setupterm(type.c_str(), STDOUT_FILENO, &err) != OK)
        return "cannot drive terminal type '" + type +
               "'; set TERM to a type this system knows, such as xterm";
    const char* cup = tigetstr("cup");
    const bool can_place_cursor = cup && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!can_place_cursor)
        return "terminal type '" + type +
               "' cannot place the cursor; run pagerprog in a full-screen terminal "
               "(TERM such as xterm)";
    return {};
}
} // namespace
} // namespace pager
