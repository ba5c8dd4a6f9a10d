// Keys as DOS delivered them, decoded from what ncurses reads. A pure
// function, so every key can be checked in a table.
#pragma once

#include <vector>

namespace pager {

struct RawKey {
    bool keycode = false; // a KEY_* code from keypad mode, not a character
    int value = 0;        // the character (Unicode) or the KEY_* code
    bool alt = false;     // came right behind a lone ESC (Meta/Alt)
};

struct DosKey {
    enum Kind { Ignore, Codes, Resize } kind = Ignore;
    std::vector<int> codes; // one ASCII code, or 0 and a scan code
};

DosKey decode_key(const RawKey& k);

// Scan code of the key that carries an ASCII letter or digit (for Alt+key);
// 0 when there is none.
int scan_code_of(int ascii);

} // namespace pager
