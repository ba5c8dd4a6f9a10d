#include "platform/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/cp437.h"
#include "platform/keys.h"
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

void put_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Sequences that common terminfo entries lack, so they do not arrive as Esc
// followed by letters.
void define_missing_keys() {
    struct {
        const char* seq;
        int key;
    } const extra[] = {
        {"\033OM", KEY_ENTER},  {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},
        {"\033[7~", KEY_HOME},  {"\033[8~", KEY_END},   {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},    {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
        {"\033[Z", KEY_BTAB},   {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},
        {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)}, {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},
        {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},
        {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
    };
    for (const auto& e : extra)
        if (key_defined(e.seq) == 0) define_key(e.seq, e.key);
}
} // namespace

TerminalConsole::TerminalConsole() {
    std::setlocale(LC_ALL, "");
    if (!locale_is_utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
    utf8_ = locale_is_utf8();
    save_terminal_state(0);
    term_ = newterm(nullptr, stdout, stdin);
    if (!term_) {
        const char* t = std::getenv("TERM");
        throw TerminalError{std::string("cannot drive terminal type '") + (t ? t : "") +
                            "'; set TERM to a type this system knows, such as xterm"};
    }
    active_ = true;
    set_crash_reset_sequence("\033[0m\033[?25h\033[?1049l\r\n");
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
    }
    shadow_.fill({});
}

TerminalConsole::~TerminalConsole() { shutdown(); }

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

void TerminalConsole::draw() {
    int h, w;
    getmaxyx(stdscr, h, w);
    if (h < Screen::rows || w < Screen::cols) {
        if (!too_small_) {
            erase();
            mvprintw(0, 0, "pagerprog needs a terminal of 80 x 25; this one is %d x %d", w, h);
            too_small_ = true;
        }
        refresh();
        return;
    }
    if (too_small_) {
        too_small_ = false;
        full_redraw_ = true;
    }
    const Screen& s = screen();
    if (full_redraw_) clear();
    if (full_redraw_ || drawn_generation_ != s.generation()) {
        for (int r = 1; r <= Screen::rows; ++r) {
            for (int c = 1; c <= Screen::cols; ++c) {
                const Cell cell = s.at(c, r);
                Cell& old = shadow_[std::size_t((r - 1) * Screen::cols + (c - 1))];
                if (!full_redraw_ && old == cell) continue;
                old = cell;
                int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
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
                    mvadd_wch(r - 1, c - 1, &cc);
                } else {
                    chtype ch = cell.ch >= 0x20 && cell.ch < 0x7F ? chtype(cell.ch)
                                : cell.ch == 0xCD                  ? ACS_HLINE
                                : cell.ch == 0                     ? chtype(' ')
                                                                   : chtype('?');
                    mvaddch(r - 1, c - 1, ch | a | COLOR_PAIR(pair));
                }
            }
        }
        drawn_generation_ = s.generation();
        full_redraw_ = false;
    }
    move(s.cursor_row() - 1, s.cursor_col() - 1);
    refresh();
}

void TerminalConsole::present() {
    if (active_) draw();
}

// One character or key code, or ERR when nothing came within the timeout.
int TerminalConsole::read_raw(bool& keycode, int timeout_ms) {
    timeout(timeout_ms);
    wint_t wc;
    int r = get_wch(&wc);
    if (r == ERR) return ERR;
    keycode = (r == KEY_CODE_YES);
    return int(wc);
}

int TerminalConsole::getkey() {
    for (;;) {
        if (!pending_.empty()) {
            int k = pending_.front();
            pending_.pop_front();
            return k;
        }
        draw();
        bool keycode = false;
        int v = read_raw(keycode, 200);
        poll_signals();
        if (v == ERR) continue;
        RawKey raw{keycode, v, false};
        if (!keycode && v == 27) {
            bool kc2 = false;
            int next = read_raw(kc2, esc_delay_ms);
            if (next == ERR) return 27; // Esc alone
            if (!kc2 && (next == '[' || next == 'O')) {
                // An escape sequence ncurses does not know: swallow it whole.
                for (int i = 0; i < 16; ++i) {
                    int b = read_raw(kc2, esc_delay_ms);
                    if (b == ERR || kc2 || (b >= 0x40 && b <= 0x7E)) break;
                }
                continue;
            }
            raw = RawKey{kc2, next, !kc2};
        }
        DosKey k = decode_key(raw);
        if (k.kind == DosKey::Resize) {
            full_redraw_ = true;
            continue;
        }
        if (k.kind != DosKey::Codes || k.codes.empty()) continue;
        for (std::size_t i = 1; i < k.codes.size(); ++i) pending_.push_back(k.codes[i]);
        return k.codes[0];
    }
}

void TerminalConsole::delay_ms(unsigned ms) {
    draw();
    // Sleep in slices so that a signal ends the wait promptly.
    while (ms) {
        unsigned slice = ms < 50 ? ms : 50;
        struct timespec ts {
            0, long(slice) * 1000000L
        };
        nanosleep(&ts, nullptr);
        poll_signals();
        ms -= slice;
    }
}

void TerminalConsole::bell() {
    if (active_) beep();
}

void TerminalConsole::shutdown() {
    if (!active_) return;
    endwin();
    delscreen(term_);
    term_ = nullptr;
    active_ = false;
    const Screen& s = screen();
    int last = 0;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c)
            if (s.at(c, r).ch != ' ' && s.at(c, r).ch != 0) last = r;
    std::string out;
    for (int r = 1; r <= last; ++r) {
        std::string line;
        for (int c = 1; c <= Screen::cols; ++c) {
            unsigned char ch = s.at(c, r).ch;
            if (utf8_)
                put_utf8(line, cp437_to_unicode[ch]);
            else
                line += (ch >= 0x20 && ch < 0x7F) ? char(ch) : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace pager
