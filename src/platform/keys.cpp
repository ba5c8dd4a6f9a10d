/*
 * Turns terminal reads into the DOS codes of one key. decode_input settles what an ESC means by
 * reading on through next, and decode_key sorts a single read into key codes, Alt characters and
 * typed characters. Nothing is remembered between calls: a read taken too far goes back in
 * leftover, and is lost unless the caller decodes it next.
 */
#include "platform/keys.h"

#include <cstring>
#include <curses.h>

namespace pager {

namespace {
DosKey codes(std::vector<int> c) {
    return DosKey{DosKey::Codes, std::move(c)};
}
DosKey scan_key(int s) {
    return codes({0, s});
}

// Scan codes of the keys without an ASCII code: plain, and with Alt held.
struct ExtKey {
    int keycode;
    // 0 marks a combination without a code, as Alt with KEY_BTAB; from_keycode then gives Ignore.
    int plain, alt;
};
const ExtKey ext_keys[] = {
    // Alt with a cursor key is its code + 0x50.
    {KEY_UP, scan::Up, scan::Up + 0x50},
    {KEY_DOWN, scan::Down, scan::Down + 0x50},
    {KEY_LEFT, scan::Left, scan::Left + 0x50},
    {KEY_RIGHT, scan::Right, scan::Right + 0x50},
    {KEY_HOME, scan::Home, scan::Home + 0x50},
    {KEY_END, scan::End, scan::End + 0x50},
    {KEY_PPAGE, scan::PgUp, scan::PgUp + 0x50},
    {KEY_NPAGE, scan::PgDn, scan::PgDn + 0x50},
    {KEY_IC, scan::Insert, scan::Insert + 0x50},
    {KEY_DC, scan::Delete, scan::Delete + 0x50},
    {KEY_BTAB, scan::ShiftTab, 0},
};

DosKey from_keycode(int k, bool alt) {
    // Function key codes are consecutive, so the difference is the key's number: KEY_F(13) gives
    // 13, which is Shift+F1.
    if (k >= KEY_F(1) && k <= KEY_F(48)) {
        int s = function_key_scan(k - KEY_F(0), alt);
        return s ? scan_key(s) : DosKey{};
    }
    for (const ExtKey& e : ext_keys) {
        if (e.keycode != k) continue;
        int s = alt ? e.alt : e.plain;
        return s ? scan_key(s) : DosKey{};
    }
    switch (k) {
    case KEY_BACKSPACE:
        return alt ? scan_key(0x0E) : codes({8});
    case KEY_ENTER:
        return alt ? scan_key(0xA6) : codes({13});
    case KEY_RESIZE:
        return DosKey{DosKey::Resize, {}};
    default:
        return {};
    }
}

DosKey from_alt_char(int c) {
    switch (c) {
    case 27:
        return scan_key(0x01); // Alt+Esc
    case 8:
    case 127:
        return scan_key(0x0E); // Alt+Backspace
    case 13:
        return scan_key(0x1C); // Alt+Enter
    default:
        break;
    }
    int s = scan_code_of(c);
    return s ? scan_key(s) : DosKey{};
}
} // namespace

DosKey decode_key(const RawRead& r, bool alt) {
    if (r.kind == RawRead::None) return {};
    if (r.kind == RawRead::KeyCode) return from_keycode(r.value, alt);
    int c = r.value;
    if (alt) return from_alt_char(c);
    if (c == 0) return scan_key(0x03); // Ctrl+@ / Ctrl+Space: DOS gives 0 and 3
    return typed_char(c);
}

DosKey decode_input(const RawRead& first, const std::function<RawRead()>& next,
                    std::optional<RawRead>& leftover) {
    leftover.reset();
    if (first.kind != RawRead::Char || first.value != 27) return decode_key(first);
    const RawRead r = next();
    if (r.kind == RawRead::None) return codes({27}); // Esc alone
    if (r.kind == RawRead::KeyCode) {
        // A resize is no key for Alt to modify, so the ESC counts as Esc alone and the resize
        // waits in leftover.
        if (r.value == KEY_RESIZE) {
            leftover = r;
            return codes({27});
        }
        return decode_key(r, true);
    }
    if (r.value == '[') {
        // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final
        // byte 0x40-0x7E. Anything else ends it and starts the next key.
        for (int n = 0;; ++n) {
            const RawRead b = next();
            // Silence right after ESC [ means Alt+[ was typed. Once a body byte has come, silence
            // means a cut sequence, which is dropped.
            if (n == 0 && b.kind == RawRead::None) return from_alt_char('[');
            if (b.kind == RawRead::None) return {};
            const bool body = b.kind == RawRead::Char && b.value >= 0x20 && b.value <= 0x3F;
            const bool final = b.kind == RawRead::Char && b.value >= 0x40 && b.value <= 0x7E;
            if (final) return {};
            // A control character, a key code or a character above 0x7E is not part of the
            // sequence. In ESC [ 1 ESC, the second ESC goes back to start the next key.
            if (!body) {
                leftover = b;
                return {};
            }
            // n starts at 0, so the 33rd body byte ends the loop; whatever follows it is read as
            // ordinary keys.
            if (n == 32) return {}; // runaway: give up on it
        }
    }
    if (r.value == 'O') {
        // SS3: one byte follows. ESC O alone is Alt+O.
        const RawRead b = next();
        if (b.kind == RawRead::None) return from_alt_char('O');
        if (b.kind == RawRead::Char && b.value >= 0x20 && b.value <= 0x7E) return {};
        leftover = b;
        return from_alt_char('O');
    }
    // A second ESC also ends up here and becomes Alt+Esc, the codes 0 and 1.
    return decode_key(r, true);
}

} // namespace pager
