#include <cstring>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace pager {

int scan_code_of(int c) {
    static const char* const rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const char* const shifted[] = {"QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
    static const int first[] = {0x10, 0x1E, 0x2C};
    if (c <= 0 || c >= 0x7F) return 0;
    for (int r = 0; r < 3; ++r) {
        if (const char* p = std::strchr(rows[r], c)) return first[r] + int(p - rows[r]);
        if (const char* p = std::strchr(shifted[r], c)) return first[r] + int(p - shifted[r]);
    }
    // The digit row: Alt+1 to Alt+0, Alt+- and Alt+= have codes of their own.
    static const char digits[] = "1234567890-=";
    static const char digits_shifted[] = "!@#$%^&*()_+";
    if (const char* p = std::strchr(digits, c)) return 0x78 + int(p - digits);
    if (const char* p = std::strchr(digits_shifted, c)) return 0x78 + int(p - digits_shifted);
    if (c == '\\' || c == '|') return 0x2B;
    return 0;
}

// F1 to F10 run on from one scan code, F11 and F12 from another. xterm-like
// terminals send Shift+Fn as F(n+12), Ctrl+Fn as F(n+24), Alt+Fn as F(n+36).
int function_key_scan(int n, bool alt) {
    static const int ten[4] = {scan::F1, scan::ShiftF1, scan::CtrlF1, scan::AltF1};
    static const int twelve[4] = {scan::F11, scan::ShiftF11, scan::CtrlF11, scan::AltF11};
    if (n < 1 || n > 48) return 0;
    int mod = (n - 1) / 12, f = (n - 1) % 12 + 1;
    if (alt) {
        if (mod != 0) return 0; // Alt with another modifier: DOS had no code
        mod = 3;
    }
    return f <= 10 ? ten[mod] + (f - 1) : twelve[mod] + (f - 11);
}

namespace {
DosKey codes(std::vector<int> c) {
    return DosKey{DosKey::Codes, std::move(c)};
}
DosKey scan_key(int s) {
    return s ? codes({0, s}) : DosKey{};
}

constexpr unsigned alt_held = 0x1 | 0x2, ctrl_held = 0x4 | 0x8, shift_held = 0x10;

// The keys without a character by virtual-key code, with their scan codes
// plain and with Alt (a cursor key's code + 0x50), as the terminal gives them.
struct VkKey {
    int vk;
    int plain;
};
const VkKey cursor_keys[] = {
    {0x26, scan::Up},     {0x28, scan::Down},   {0x25, scan::Left}, {0x27, scan::Right},
    {0x24, scan::Home},   {0x23, scan::End},    {0x21, scan::PgUp}, {0x22, scan::PgDn},
    {0x2D, scan::Insert}, {0x2E, scan::Delete},
};
} // namespace

DosKey typed_char(int c) {
    if (c == 127) return codes({8}); // DEL: the terminal's Backspace, the console's Ctrl+Backspace
    if (c > 0 && c < 128) return codes({c});
    if (c == 0x2302) return codes({127}); // so code 127 is typed as its glyph
    const int cp = unicode_to_cp437(char32_t(c));
    return cp >= 0x80 ? codes({cp}) : DosKey{};
}

DosKey decode_console_key(const ConsoleKeyEvent& e) {
    const bool ctrl = e.state & ctrl_held;
    // Ctrl with Alt is AltGr: the character it types, not an Alt key.
    const bool alt = (e.state & alt_held) && !ctrl;
    const bool shift = e.state & shift_held;
    switch (e.vk) {
    case 0x10: // Shift, Ctrl, Alt, Caps Lock, the Windows and menu keys, Num and Scroll Lock
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x90:
    case 0x91:
        return {};
    case 0x09: // Tab
        if (alt) return {};
        return shift ? scan_key(scan::ShiftTab) : codes({9});
    case 0x1B: // Esc: wine gives it no character
        return alt ? scan_key(0x01) : codes({27});
    case 0x0D:
        return alt ? scan_key(0x1C) : codes({13});
    case 0x08:
        return alt ? scan_key(0x0E) : codes({8});
    default:
        break;
    }
    if (e.vk >= 0x70 && e.vk <= 0x7B) { // F1 to F12
        const int f = e.vk - 0x6F;
        if (alt) return scan_key(function_key_scan(f, true));
        return scan_key(function_key_scan(f + (shift ? 12 : ctrl ? 24 : 0), false));
    }
    for (const VkKey& k : cursor_keys) {
        if (k.vk != e.vk) continue;
        if (ctrl || shift) return {}; // the terminal's Ctrl/Shift+cursor: no DOS key there either
        return scan_key(alt ? k.plain + 0x50 : k.plain);
    }
    if (alt) {
        const int s = e.ch > 0 && e.ch < 128 ? scan_code_of(e.ch) : 0;
        return scan_key(s);
    }
    // Ctrl+@ and Ctrl+Space type NUL: DOS gives 0 and 3.
    if (e.ch == 0 && ctrl && (e.vk == 0x20 || e.vk == 0x32)) return scan_key(0x03);
    return typed_char(e.ch);
}

} // namespace pager
