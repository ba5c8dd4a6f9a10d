// Keys as DOS delivered them, decoded from what ncurses reads (keys.cpp) or
// from the Windows console's key events (dos_keys.cpp). Pure functions, so
// every key and every escape sequence can be checked in a table.
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace pager {

// Scan codes of the keys without an ASCII code, as the second code of the
// pair (0, scan) that getch delivers.
namespace scan {
inline constexpr int F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                     F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr int Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                     Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53, ShiftTab = 0x0F;
// With Shift, Ctrl or Alt held, F1 to F10 and F11/F12 start from these.
inline constexpr int ShiftF1 = 0x54, CtrlF1 = 0x5E, AltF1 = 0x68;
inline constexpr int ShiftF11 = 0x87, CtrlF11 = 0x89, AltF11 = 0x8B;
} // namespace scan

// One read from the terminal: a character (Unicode), a KEY_* code from keypad
// mode, or nothing within the wait.
struct RawRead {
    enum Kind { None, Char, KeyCode } kind = None;
    int value = 0;
    bool operator==(const RawRead&) const = default;
};
inline RawRead raw_char(int c) {
    return {RawRead::Char, c};
}
inline RawRead raw_keycode(int k) {
    return {RawRead::KeyCode, k};
}
inline RawRead raw_none() {
    return {};
}

struct DosKey {
    enum Kind { Ignore, Codes, Resize } kind = Ignore;
    std::vector<int> codes; // one ASCII code, or 0 and a scan code
    bool operator==(const DosKey&) const = default;
};

// One read on its own; `alt` when it came right behind an ESC (Alt+key).
DosKey decode_key(const RawRead& r, bool alt = false);

// One key from the terminal. `first` is what the blocking read got; `next`
// reads on within the escape delay and gives None when nothing more came.
// A lone ESC is Esc, ESC + key within the delay is Alt+key, and escape
// sequences ncurses does not know are swallowed whole rather than read as
// Esc and letters. A read that already belongs to the following key is
// handed back in `leftover`.
DosKey decode_input(const RawRead& first, const std::function<RawRead()>& next,
                    std::optional<RawRead>& leftover);

// Scan code of the key that carries an ASCII letter, digit or punctuation
// mark (for Alt+key); 0 when there is none.
int scan_code_of(int ascii);

// The key a typed character (Unicode) is, as on the terminal: DEL is its
// Backspace (8), the glyph of code 127 types 127, a character of code page
// 437 its code; Ignore for any other.
DosKey typed_char(int c);

// Scan code of function key n (1 to 12 plain, 13 to 24 with Shift, 25 to 36
// with Ctrl, 37 to 48 with Alt, as xterm-like terminals number them), or of
// F1 to F12 with Alt held (n 1 to 12); 0 when DOS had none.
int function_key_scan(int n, bool alt);

// One key event of the Windows console: its virtual-key code, the UTF-16
// character it types (0 for none) and the control-key state (Alt 0x1/0x2,
// Ctrl 0x4/0x8, Shift 0x10). Key-ups are not passed.
struct ConsoleKeyEvent {
    int vk = 0;
    int ch = 0;
    unsigned state = 0;
};
// The same codes the terminal gives for the same key. A modifier on its own
// and a key with neither a virtual-key code nor a character (wine reports
// Home and End from a terminal so) are Ignore.
DosKey decode_console_key(const ConsoleKeyEvent& e);

} // namespace pager
