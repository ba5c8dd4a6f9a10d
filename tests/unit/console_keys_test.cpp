// The Windows console's key events give the codes the terminal gives for the
// same key (what keys_test holds for ncurses' reads), including what wine
// reports from a terminal: Esc without a character, Home and End as nothing.
#include <gtest/gtest.h>

#include "platform/keys.h"

using namespace pager;

namespace {
// Feeds a table of console key events through decode_console_key and compares the kind and the
// codes of each result with the row's. The masks are the Windows control key state bits. AltGr
// arrives as right Alt plus left Ctrl, 0x1 | 0x8 = 0x9, so it contains the ctrl bit and must not
// be taken for a Ctrl key.
constexpr unsigned alt = 0x2, ctrl = 0x8, shift = 0x10, altgr = 0x1 | 0x8;

struct Case {
    const char* key;
    // In order: virtual key code, character, modifier bits.
    ConsoleKeyEvent event;
    // One code for a plain key, or 0 followed by a second code for an extended one, as a DOS
    // program reads them.
    std::vector<int> codes; // empty: ignored
};

// Rows that look alike pin down which part of the event decides. Backspace with Ctrl carries
// character 127 yet gives 8, while U+2302 without a key code gives 127. Esc gives 27 with or
// without a character, so its key code is enough. With key code 0 the character alone counts: 0xE9
// becomes 0x82 in CP437, and 0x0416 has no place there and is ignored.
const Case cases[] = {
    {"letter", {'A', 'a', 0}, {'a'}},
    {"capital", {'A', 'A', shift}, {'A'}},
    {"digit", {'1', '1', 0}, {'1'}},
    {"Ctrl+A (field a)", {'A', 1, ctrl}, {1}},
    {"Ctrl+C is a key (field c)", {'C', 3, ctrl}, {3}},
    {"Ctrl+H", {'H', 8, ctrl}, {8}},
    {"Ctrl+J", {'J', 10, ctrl}, {10}},
    {"Ctrl+Space", {0x20, 0, ctrl}, {0, 3}},
    {"Ctrl+@ as wine gives tmux's NUL", {'2', 0, ctrl | shift}, {0, 3}},
    {"F1", {0x70, 0, 0}, {0, scan::F1}},
    {"F4", {0x73, 0, 0}, {0, scan::F4}},
    {"F6", {0x75, 0, 0}, {0, scan::F6}},
    {"F10", {0x79, 0, 0}, {0, scan::F10}},
    {"F11", {0x7A, 0, 0}, {0, scan::F11}},
    {"F12", {0x7B, 0, 0}, {0, 0x86}},
    {"Shift+F1", {0x70, 0, shift}, {0, scan::ShiftF1}},
    {"Ctrl+F1", {0x70, 0, ctrl}, {0, scan::CtrlF1}},
    {"Alt+F1", {0x70, 0, alt}, {0, scan::AltF1}},
    {"Alt+F12", {0x7B, 0, alt}, {0, scan::AltF11 + 1}},
    {"Up", {0x26, 0, 0}, {0, scan::Up}},
    {"Down", {0x28, 0, 0}, {0, scan::Down}},
    {"Left", {0x25, 0, 0}, {0, scan::Left}},
    {"Right", {0x27, 0, 0}, {0, scan::Right}},
    {"Home", {0x24, 0, 0}, {0, scan::Home}},
    {"End", {0x23, 0, 0}, {0, scan::End}},
    {"PgUp", {0x21, 0, 0}, {0, scan::PgUp}},
    {"PgDn", {0x22, 0, 0}, {0, scan::PgDn}},
    {"Insert", {0x2D, 0, 0}, {0, scan::Insert}},
    {"Delete", {0x2E, 0, 0}, {0, scan::Delete}},
    {"Alt+Up", {0x26, 0, alt}, {0, scan::Up + 0x50}},
    {"Ctrl+Up: none, as from the terminal", {0x26, 0, ctrl}, {}},
    {"Home or End from wine's terminal", {0, 0, 0}, {}},
    {"Tab", {0x09, 9, 0}, {9}},
    {"Shift+Tab", {0x09, 9, shift}, {0, scan::ShiftTab}},
    {"Esc (wine: no character)", {0x1B, 0, 0}, {27}},
    {"Esc", {0x1B, 27, 0}, {27}},
    {"Alt+Esc", {0x1B, 0, alt}, {0, 0x01}},
    {"Enter", {0x0D, 13, 0}, {13}},
    {"Alt+Enter", {0x0D, 13, alt}, {0, 0x1C}},
    {"Backspace", {0x08, 8, 0}, {8}},
    {"Ctrl+Backspace", {0x08, 127, ctrl}, {8}},
    {"Alt+Backspace", {0x08, 8, alt}, {0, 0x0E}},
    {"Alt+A", {'A', 'a', alt}, {0, 0x1E}},
    {"Alt+1", {'1', '1', alt}, {0, 0x78}},
    {"AltGr types its character", {'Q', '@', altgr}, {'@'}},
    {"e acute in CP437", {0, 0xE9, 0}, {0x82}},
    {"a character CP437 lacks", {0, 0x0416, 0}, {}},
    {"the glyph of code 127", {0, 0x2302, 0}, {127}},
    {"Shift alone", {0x10, 0, shift}, {}},
    {"Ctrl alone", {0x11, 0, ctrl}, {}},
    {"Alt alone", {0x12, 0, alt}, {}},
    {"Caps Lock", {0x14, 0, 0}, {}},
};
} // namespace

TEST(ConsoleKeys, EachKeyAsTheTerminalGivesIt) {
    // The checks do not abort, so one bad row leaves the later ones tested; the key label names
    // the row that failed.
    for (const Case& c : cases) {
        const DosKey k = decode_console_key(c.event);
        if (c.codes.empty()) {
            EXPECT_EQ(k.kind, DosKey::Ignore) << c.key;
        } else {
            EXPECT_EQ(k.kind, DosKey::Codes) << c.key;
            // Length and order count as well: Tab must be {9} alone, and Shift+Tab must keep its
            // leading 0.
            EXPECT_EQ(k.codes, c.codes) << c.key;
        }
    }
}
