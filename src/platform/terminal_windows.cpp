#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/win32.h"

namespace pager {

namespace {
constexpr SHORT cols = Screen::cols, rows = Screen::rows;

HANDLE handle(void* p) {
    return static_cast<HANDLE>(p);
}

// A DOS attribute as the console's: the same bits (blue 1, green 2, red 4,
// bright 8, the background's three above); the blink bit is dropped, as the
// terminal drops it.
WORD console_attr(std::uint8_t attr) {
    return WORD(attr & 0x7F);
}

// The cells of the top-left w x h of the buffer (wine's terminal shows
// nothing of a write that reaches past its edges).
void write_cells(HANDLE buffer, const std::vector<CHAR_INFO>& cells, int w = cols, int h = rows) {
    SMALL_RECT area{0, 0, SHORT(std::min<int>(w, cols) - 1), SHORT(std::min<int>(h, rows) - 1)};
    WriteConsoleOutputW(buffer, cells.data(), COORD{cols, rows}, COORD{0, 0}, &area);
}
} // namespace

TerminalConsole::TerminalConsole() {
    HANDLE in = win32::open_console(L"CONIN$");
    HANDLE out = win32::open_console(L"CONOUT$");
    DWORD in_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(in, &in_mode) || !GetConsoleScreenBufferInfo(out, &info) ||
        !GetConsoleCursorInfo(out, &cursor)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        throw TerminalError{"there is no console to draw the form on; run pagerprog in a console "
                            "window (Command Prompt, PowerShell or Windows Terminal)"};
    }
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        CloseHandle(out);
        throw TerminalError{"the console gave no screen buffer for the form; run pagerprog in a "
                            "console window of its own"};
    }
    in_ = in;
    original_ = out;
    buffer_ = buffer;
    in_mode_ = in_mode;
    cursor_size_ = cursor.dwSize;
    cursor_visible_ = cursor.bVisible;
    attributes_ = info.wAttributes;
    // A crash puts the input's mode and the original screen back.
    save_console_state(in, in_mode, out);
    // The buffer can never be smaller than the window: the window first,
    // then the buffer, then the window again.
    // A window the screen cannot hold stays as large as it can (the notice).
    const COORD largest = GetLargestConsoleWindowSize(buffer);
    const SMALL_RECT window{0, 0, SHORT((largest.X > 0 && largest.X < cols ? largest.X : cols) - 1),
                            SHORT((largest.Y > 0 && largest.Y < rows ? largest.Y : rows) - 1)};
    SetConsoleWindowInfo(buffer, TRUE, &window);
    SetConsoleScreenBufferSize(buffer, COORD{cols, rows});
    SetConsoleWindowInfo(buffer, TRUE, &window);
    CONSOLE_CURSOR_INFO shown{25, TRUE};
    SetConsoleCursorInfo(buffer, &shown);
    SetConsoleActiveScreenBuffer(buffer);
    active_ = true;
    // Keys as they are typed: no line editing, no echo, no quick-edit, and
    // Ctrl+C a key (field (c)), not an interrupt.
    SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    set_ctrl_c_key_input(in);
    measure();
}

TerminalConsole::~TerminalConsole() {
    shutdown();
}

// What of the form's buffer the window shows: its window, within the
// largest window the screen and the font allow.
void TerminalConsole::measure() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int w = cols, h = rows;
    if (GetConsoleScreenBufferInfo(handle(buffer_), &info)) {
        w = info.srWindow.Right - info.srWindow.Left + 1;
        h = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    const COORD largest = GetLargestConsoleWindowSize(handle(buffer_));
    if (largest.X > 0 && largest.X < w) w = largest.X;
    if (largest.Y > 0 && largest.Y < h) h = largest.Y;
    if (w != width_ || h != height_) plan_.redraw_all();
    width_ = w;
    height_ = h;
}

void TerminalConsole::draw() {
    if (!active_) return;
    HANDLE buffer = handle(buffer_);
    const Screen& s = screen();
    const DrawPlan::Step step = plan_.next(width_ >= cols && height_ >= rows, s.generation());
    if (step == DrawPlan::Step::notice) {
        std::vector<CHAR_INFO> cells(std::size_t(cols) * rows, CHAR_INFO{{L' '}, 7});
        SHORT y = 0;
        std::size_t x = 0;
        for (const std::string& line : size_notice(width_, height_)) {
            if (y >= height_ || y >= rows) break;
            for (x = 0; x < line.size() && x < std::size_t(cols); ++x)
                cells[std::size_t(y) * cols + x].Char.UnicodeChar =
                    wchar_t(static_cast<unsigned char>(line[x]));
            ++y;
        }
        write_cells(buffer, cells, width_, height_);
        SetConsoleCursorPosition(buffer, COORD{SHORT(x), SHORT(y > 0 ? y - 1 : 0)});
    }
    if (plan_.notice_up()) return;
    if (step != DrawPlan::Step::none) {
        std::vector<CHAR_INFO> cells(std::size_t(cols) * rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) {
                const Cell cell = s.at(c, r);
                CHAR_INFO& out = cells[std::size_t(r - 1) * cols + std::size_t(c - 1)];
                out.Char.UnicodeChar = wchar_t(cp437_to_unicode[cell.ch]);
                out.Attributes = console_attr(cell.attr);
            }
        write_cells(buffer, cells);
    }
    SetConsoleCursorPosition(buffer, COORD{SHORT(s.cursor_col() - 1), SHORT(s.cursor_row() - 1)});
}

bool TerminalConsole::pump(int timeout_ms) {
    HANDLE in = handle(in_);
    const int before_w = width_, before_h = height_;
    measure();
    if (width_ != before_w || height_ != before_h) draw();
    const DWORD ready = WaitForSingleObject(in, DWORD(timeout_ms));
    if (ready == WAIT_FAILED) {
        note_hangup(); // the console has gone
        return false;
    }
    if (ready != WAIT_OBJECT_0) return false;
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(in, records, 32, &got)) {
        note_hangup();
        return false;
    }
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            measure();
            plan_.redraw_all();
            draw();
            continue;
        }
        if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        const DosKey key = decode_console_key(
            {int(k.wVirtualKeyCode), int(k.uChar.UnicodeChar), unsigned(k.dwControlKeyState)});
        if (key.kind != DosKey::Codes) continue;
        for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n)
            queue(key.codes);
    }
    return got > 0;
}

void TerminalConsole::discard_typeahead() {
    while (pump(0)) {
    }
    pending_.clear();
}

void TerminalConsole::bell() {
    if (!active_) return;
    DWORD put = 0;
    WriteConsoleW(handle(buffer_), L"\a", 1, &put, nullptr);
}

void TerminalConsole::shutdown(bool keep_text) {
    if (!active_) return;
    active_ = false;
    set_ctrl_c_key_input(nullptr);
    HANDLE original = handle(original_);
    SetConsoleActiveScreenBuffer(original);
    CloseHandle(handle(buffer_));
    SetConsoleMode(handle(in_), in_mode_);
    const CONSOLE_CURSOR_INFO cursor{cursor_size_, cursor_visible_};
    SetConsoleCursorInfo(original, &cursor);
    SetConsoleTextAttribute(original, attributes_);
    save_console_state(nullptr, 0, nullptr); // the console is in its own modes again
    if (keep_text) {
        // A normal end: the model's text below the prompt, so that a last
        // message (the warning screen) stays readable.
        std::wstring text;
        for (const std::string& row : screen().text_rows()) {
            std::wstring line;
            for (const char byte : row)
                line += wchar_t(cp437_to_unicode[static_cast<std::uint8_t>(byte)]);
            while (!line.empty() && line.back() == L' ')
                line.pop_back();
            text += line + L"\r\n";
        }
        DWORD put = 0;
        if (!text.empty()) WriteConsoleW(original, text.data(), DWORD(text.size()), &put, nullptr);
    }
    CloseHandle(handle(in_));
    CloseHandle(original);
    in_ = original_ = buffer_ = nullptr;
}

} // namespace pager
