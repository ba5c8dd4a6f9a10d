// Keys as DOS delivered them, decoded from what ncurses reads. Pure
// functions, so every key and every escape sequence can be checked in a table.
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace pager {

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

} // namespace pager
