#include "platform/keys.h"

#include <curses.h>

#include "platform/cp437.h"

namespace pager {

int scan_code_of(int c) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int first[] = {0x10, 0x1E, 0x2C};
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c) return first[r] + i;
    if (c >= '1' && c <= '9') return 0x78 + (c - '1');
    if (c == '0') return 0x81;
    return 0;
}

namespace {
DosKey codes(std::vector<int> c) { return DosKey{DosKey::Codes, std::move(c)}; }
DosKey scan(int s) { return codes({0, s}); }

DosKey from_keycode(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) return scan(0x3B + (k - KEY_F(1)));
    switch (k) {
    case KEY_F(11): return scan(0x85);
    case KEY_F(12): return scan(0x86);
    case KEY_UP: return scan(0x48);
    case KEY_DOWN: return scan(0x50);
    case KEY_LEFT: return scan(0x4B);
    case KEY_RIGHT: return scan(0x4D);
    case KEY_HOME: return scan(0x47);
    case KEY_END: return scan(0x4F);
    case KEY_PPAGE: return scan(0x49);
    case KEY_NPAGE: return scan(0x51);
    case KEY_IC: return scan(0x52);
    case KEY_DC: return scan(0x53);
    case KEY_BTAB: return scan(0x0F);
    case KEY_BACKSPACE: return codes({8});
    case KEY_ENTER: return codes({13});
    case KEY_RESIZE: return DosKey{DosKey::Resize, {}};
    default: return {};
    }
}
} // namespace

DosKey decode_key(const RawKey& k) {
    if (k.keycode) return from_keycode(k.value);
    int c = k.value;
    if (k.alt) {
        int s = scan_code_of(c);
        return s ? scan(s) : DosKey{};
    }
    if (c == 127) return codes({8}); // the terminal's Backspace
    if (c >= 0 && c < 128) return codes({c});
    int cp = unicode_to_cp437(char32_t(c));
    return cp >= 0 ? codes({cp}) : DosKey{};
}

} // namespace pager
