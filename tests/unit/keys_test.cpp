// Key decoding: what ncurses delivers, as the DOS code pair the form's
// dispatcher, address entry and greeting entry expect.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "support/scripted_console.h"

// Last: curses.h defines macros (getch, clear, ...) that would clash with the
// program's own names.
#include <curses.h>

namespace pager {

void PrintTo(const RawRead& r, std::ostream* os) {
    *os << (r.kind == RawRead::None ? "none" : r.kind == RawRead::Char ? "char " : "keycode ");
    if (r.kind != RawRead::None) *os << r.value;
}
void PrintTo(const DosKey& k, std::ostream* os) {
    *os << (k.kind == DosKey::Ignore ? "ignore" : k.kind == DosKey::Resize ? "resize" : "codes");
    for (int c : k.codes)
        *os << ' ' << c;
}

namespace {

DosKey codes(std::vector<int> c) {
    return DosKey{DosKey::Codes, std::move(c)};
}
DosKey ext(int scan_code) {
    return codes({0, scan_code});
}
const DosKey ignored{};
const DosKey resize{DosKey::Resize, {}};

struct KeyCase {
    std::string name;
    RawRead read;
    DosKey expect;
};

class DecodeKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKey, GivesTheDosCodes) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(decode_key(c.read), c.expect);
}

std::vector<KeyCase> single_keys() {
    std::vector<KeyCase> v = {
        // The form's keys without an ASCII code.
        {"F1", raw_keycode(KEY_F(1)), ext(scan::F1)},
        {"F2", raw_keycode(KEY_F(2)), ext(scan::F2)},
        {"F3", raw_keycode(KEY_F(3)), ext(scan::F3)},
        {"F4", raw_keycode(KEY_F(4)), ext(scan::F4)},
        {"F5", raw_keycode(KEY_F(5)), ext(scan::F5)},
        {"F6", raw_keycode(KEY_F(6)), ext(scan::F6)},
        {"F7", raw_keycode(KEY_F(7)), ext(scan::F7)},
        {"F8", raw_keycode(KEY_F(8)), ext(scan::F8)},
        {"F9", raw_keycode(KEY_F(9)), ext(scan::F9)},
        {"F10", raw_keycode(KEY_F(10)), ext(scan::F10)},
        {"F11", raw_keycode(KEY_F(11)), ext(scan::F11)},
        {"F12", raw_keycode(KEY_F(12)), ext(scan::F12)},
        {"Up", raw_keycode(KEY_UP), ext(scan::Up)},
        {"Down", raw_keycode(KEY_DOWN), ext(scan::Down)},
        {"Left", raw_keycode(KEY_LEFT), ext(scan::Left)},
        {"Right", raw_keycode(KEY_RIGHT), ext(scan::Right)},
        {"Home", raw_keycode(KEY_HOME), ext(scan::Home)},
        {"End", raw_keycode(KEY_END), ext(scan::End)},
        {"PgUp", raw_keycode(KEY_PPAGE), ext(scan::PgUp)},
        {"PgDn", raw_keycode(KEY_NPAGE), ext(scan::PgDn)},
        {"Insert", raw_keycode(KEY_IC), ext(scan::Insert)},
        {"Delete", raw_keycode(KEY_DC), ext(scan::Delete)},
        {"ShiftTab", raw_keycode(KEY_BTAB), ext(scan::ShiftTab)},
        // Shift, Ctrl and Alt with a function key, as xterm-like terminals
        // number them: F13 is Shift+F1, F25 Ctrl+F1, F37 Alt+F1.
        {"ShiftF1", raw_keycode(KEY_F(13)), ext(0x54)},
        {"ShiftF12", raw_keycode(KEY_F(24)), ext(0x88)},
        {"CtrlF10", raw_keycode(KEY_F(34)), ext(0x67)},
        {"AltF1", raw_keycode(KEY_F(37)), ext(0x68)},
        {"AltF12", raw_keycode(KEY_F(48)), ext(0x8C)},
        {"F49_unknown", raw_keycode(KEY_F(49)), ignored},
        // Keys with an ASCII code.
        {"Enter", raw_char(13), codes({13})},
        {"keypad_Enter", raw_keycode(KEY_ENTER), codes({13})},
        {"Tab", raw_char(9), codes({9})},
        {"Esc_byte_alone", raw_char(27), codes({27})},
        {"Space", raw_char(' '), codes({32})},
        {"digit_0", raw_char('0'), codes({48})},
        {"digit_9", raw_char('9'), codes({57})},
        {"letter", raw_char('x'), codes({'x'})},
        {"tilde", raw_char('~'), codes({126})},
        // Backspace in its three forms.
        {"Backspace_keycode", raw_keycode(KEY_BACKSPACE), codes({8})},
        {"Backspace_DEL", raw_char(127), codes({8})},
        {"Backspace_CtrlH", raw_char(8), codes({8})},
        // Ctrl+Space arrives as NUL: DOS gave 0 and 3, never a bare 0 that
        // would swallow the next key as its scan code.
        {"CtrlSpace_NUL", raw_char(0), ext(0x03)},
        // Characters beyond ASCII: their CP437 code, or nothing.
        {"e_acute", raw_char(0xE9), codes({0x82})},
        {"A_umlaut", raw_char(0xC4), codes({0x8E})},
        {"sharp_s", raw_char(0xDF), codes({0xE1})},
        {"pound", raw_char(0xA3), codes({0x9C})},
        {"euro_not_in_cp437", raw_char(0x20AC), ignored},
        {"cjk_not_in_cp437", raw_char(0x4E2D), ignored},
        // The glyphs of the control codes 1 to 31 are not typed as those
        // codes: they would move the cursor like Ctrl+letters.
        {"smiley_glyph", raw_char(0x263A), ignored},
        // DEL is Backspace; code 127 (which greeting entry takes as a
        // character) comes from typing its glyph.
        {"house_glyph_is_127", raw_char(0x2302), codes({127})},
        // Terminal events and codes the program does not know.
        {"resize", raw_keycode(KEY_RESIZE), resize},
        {"unknown_keycode", raw_keycode(KEY_MAX + 7), ignored},
        {"mouse", raw_keycode(KEY_MOUSE), ignored},
        {"nothing_read", raw_none(), ignored},
    };
    // Ctrl+A to Ctrl+Z arrive as 1 to 26 (the terminal is raw, so Ctrl+C,
    // Ctrl+S, Ctrl+Q, Ctrl+Z and Ctrl+V are keys, not signals).
    for (int n = 1; n <= 26; ++n)
        v.push_back({std::string("Ctrl") + char('A' + n - 1), raw_char(n), codes({n})});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Keys, DecodeKey, ::testing::ValuesIn(single_keys()),
                         [](const auto& info) { return info.param.name; });

// A whole key from a list of reads; None stands for the escape delay
// passing without another byte.
struct InputCase {
    std::string name;
    std::vector<RawRead> reads;
    DosKey expect;
    std::optional<RawRead> leftover = std::nullopt;
    std::size_t unread = 0; // reads the decoder must leave for later keys
};

class DecodeInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(DecodeInput, ReadsOneKeyAndNoMore) {
    const InputCase& c = GetParam();
    std::deque<RawRead> rest(c.reads.begin() + 1, c.reads.end());
    int reads_past_end = 0;
    auto next = [&]() -> RawRead {
        if (rest.empty()) {
            ++reads_past_end;
            return raw_none();
        }
        RawRead r = rest.front();
        rest.pop_front();
        return r;
    };
    std::optional<RawRead> leftover = raw_char('!'); // must be overwritten
    EXPECT_EQ(decode_input(c.reads.front(), next, leftover), c.expect);
    EXPECT_EQ(leftover, c.leftover);
    EXPECT_EQ(rest.size(), c.unread);
    EXPECT_EQ(reads_past_end, 0) << "waited for a byte the sequence did not need";
}

std::vector<RawRead> esc_then(std::initializer_list<RawRead> tail) {
    std::vector<RawRead> v{raw_char(27)};
    v.insert(v.end(), tail);
    return v;
}

std::vector<RawRead> chars(const std::string& s) {
    std::vector<RawRead> v;
    for (unsigned char ch : s)
        v.push_back(raw_char(ch));
    return v;
}

std::vector<InputCase> sequences() {
    std::vector<InputCase> v = {
        {"plain_letter", {raw_char('a')}, codes({'a'})},
        {"plain_F1", {raw_keycode(KEY_F(1))}, ext(scan::F1)},
        {"Esc_alone", esc_then({raw_none()}), codes({27})},
        {"Alt_a", esc_then({raw_char('a')}), ext(0x1E)},
        {"Alt_shift_X", esc_then({raw_char('X')}), ext(0x2D)},
        {"Alt_m", esc_then({raw_char('m')}), ext(0x32)},
        {"Alt_q", esc_then({raw_char('q')}), ext(0x10)},
        {"Alt_1", esc_then({raw_char('1')}), ext(0x78)},
        {"Alt_0", esc_then({raw_char('0')}), ext(0x81)},
        {"Alt_Esc", esc_then({raw_char(27)}), ext(0x01)},
        {"Alt_Backspace", esc_then({raw_char(127)}), ext(0x0E)},
        {"Alt_Enter", esc_then({raw_char(13)}), ext(0x1C)},
        {"Alt_Up", esc_then({raw_keycode(KEY_UP)}), ext(0x98)},
        {"Alt_Down", esc_then({raw_keycode(KEY_DOWN)}), ext(0xA0)},
        {"Alt_F1", esc_then({raw_keycode(KEY_F(1))}), ext(0x68)},
        {"Alt_F12", esc_then({raw_keycode(KEY_F(12))}), ext(0x8C)},
        {"Alt_ShiftTab_has_no_code", esc_then({raw_keycode(KEY_BTAB)}), ignored},
        {"Alt_e_acute_has_no_code", esc_then({raw_char(0xE9)}), ignored},
        {"Alt_CtrlA_has_no_code", esc_then({raw_char(1)}), ignored},
        // ESC O and ESC [ with nothing behind them are Alt+O and Alt+[.
        {"Alt_O", esc_then({raw_char('O'), raw_none()}), ext(0x18)},
        {"Alt_bracket", esc_then({raw_char('['), raw_none()}), ext(0x1A)},
        // A resize right behind a lone ESC: the Esc, then the resize.
        {"Esc_then_resize", esc_then({raw_keycode(KEY_RESIZE)}), codes({27}),
         raw_keycode(KEY_RESIZE)},
        // Sequences the terminfo entry does not know are swallowed whole.
        {"unknown_SS3", esc_then({raw_char('O'), raw_char('x')}), ignored},
        {"SS3_cut_by_keycode", esc_then({raw_char('O'), raw_keycode(KEY_UP)}), ext(0x18),
         raw_keycode(KEY_UP)},
        // Esc and the next key typed after the delay are two keys, the second
        // is not read here.
        {"Esc_then_letter_later", esc_then({raw_none(), raw_char('a')}), codes({27}), std::nullopt,
         1},
        {"Alt_a_then_b", esc_then({raw_char('a'), raw_char('b')}), ext(0x1E), std::nullopt, 1},
    };
    auto csi = [](const std::string& body) {
        std::vector<RawRead> r = chars("\033[" + body);
        return r;
    };
    v.push_back({"CtrlUp_CSI", csi("1;5A"), ignored});
    v.push_back({"tilde_CSI", csi("99~"), ignored});
    v.push_back({"private_CSI", csi("?1;2c"), ignored});
    v.push_back({"intermediate_CSI", csi("1 q"), ignored});
    v.push_back({"CSI_then_next_key_kept",
                 [&] {
                     auto r = csi("1;5A");
                     r.push_back(raw_char('z'));
                     return r;
                 }(),
                 ignored, std::nullopt, 1});
    {
        auto r = csi("1;");
        r.push_back(raw_none());
        v.push_back({"CSI_cut_by_delay", r, ignored});
    }
    {
        auto r = csi("1");
        r.push_back(raw_keycode(KEY_UP));
        v.push_back({"CSI_cut_by_keycode", r, ignored, raw_keycode(KEY_UP)});
    }
    {
        auto r = csi("2");
        r.push_back(raw_char(13));
        v.push_back({"CSI_cut_by_Enter", r, ignored, raw_char(13)});
    }
    {
        // A runaway sequence does not keep the decoder reading for ever.
        auto r = csi(std::string(40, '1'));
        v.push_back({"CSI_runaway", r, ignored, std::nullopt, 40 - 33});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecodeInput, ::testing::ValuesIn(sequences()),
                         [](const auto& info) { return info.param.name; });

TEST(ScanCodeOf, LettersFollowTheKeyboardRows) {
    // Three rows of the PC keyboard, scan codes rising left to right.
    const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int first[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            EXPECT_EQ(scan_code_of(rows[r][i]), first[r] + int(i)) << rows[r][i];
            EXPECT_EQ(scan_code_of(rows[r][i] - 'a' + 'A'), first[r] + int(i)) << rows[r][i];
        }
    EXPECT_EQ(scan_code_of(0), 0);
    EXPECT_EQ(scan_code_of(' '), 0);
    EXPECT_EQ(scan_code_of(0xE9), 0);
}

TEST(Cp437, EveryCharacterOfTheUpperHalfCanBeTyped) {
    // A character the terminal sends arrives as the CP437 code whose glyph
    // it is, so what is typed is what the screen shows.
    for (int code = 0x80; code <= 0xFF; ++code)
        EXPECT_EQ(decode_key(raw_char(int(cp437_to_unicode[std::size_t(code)]))), codes({code}))
            << "code 0x" << std::hex << code;
}

TEST(Cp437, EveryByteIsDrawnAsOneVisibleCell) {
    // The screen sends every cell through this table, so no byte of a
    // greeting or of the pager's memory can reach the terminal as a control
    // code, and none can take two cells or none and shift the row.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int code = 0; code <= 0xFF; ++code) {
        const char32_t u = cp437_to_unicode[std::size_t(code)];
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte 0x" << std::hex << code;
        EXPECT_EQ(wcwidth(wchar_t(u)), 1) << "byte 0x" << std::hex << code;
    }
    EXPECT_EQ(cp437_to_unicode[0xCD], U'\u2550'); // the form's rules: double line
    EXPECT_EQ(cp437_to_unicode[0x1B], U'\u2190'); // ESC shows as its glyph
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, Utf8DecodesBackToEachGlyph) {
    // Read back by the C library's own decoder: one character per byte, the
    // byte's glyph, with nothing left over.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::string all;
    for (int code = 0; code <= 0xFF; ++code)
        all += char(code);
    const std::string text = cp437_to_utf8(all);
    std::mbstate_t st{};
    std::size_t at = 0;
    for (int code = 0; code <= 0xFF; ++code) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, text.data() + at, text.size() - at, &st);
        ASSERT_TRUE(n >= 1 && n <= 3) << "byte 0x" << std::hex << code;
        EXPECT_EQ(char32_t(wc), cp437_to_unicode[std::size_t(code)])
            << "byte 0x" << std::hex << code;
        at += n;
    }
    EXPECT_EQ(at, text.size());
    std::setlocale(LC_CTYPE, "C");
    // One of each length: ASCII, e acute, the double rule.
    EXPECT_EQ(cp437_to_utf8("A\x82\xCD"), "A\xC3\xA9\xE2\x95\x90");
    std::string appended = "x";
    put_cp437_utf8(appended, 0x00);
    EXPECT_EQ(appended, "x "); // NUL shows as a blank
}

TEST(Cp437, AsciiStandInsStayPrintable) {
    for (int code = 0; code <= 0xFF; ++code) {
        const char c = cp437_to_ascii(std::uint8_t(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte 0x" << std::hex << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(c, char(code));
        }
    }
    EXPECT_EQ(cp437_to_ascii(0xCD), '=');
    EXPECT_EQ(cp437_to_ascii(0xC4), '-');
    EXPECT_EQ(cp437_to_ascii(0xC9), '+');
    EXPECT_EQ(cp437_to_ascii(0x1B), '?');
}

} // namespace
} // namespace pager
