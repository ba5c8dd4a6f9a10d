// Escaping for messages and profiles: which bytes become \xNN under each
// caller's needs, and that every other byte passes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "platform/parse.h"

namespace pager {
namespace {

constexpr Escaping message{};
constexpr Escaping pager_bytes{Escaping::High::escaped, true};
constexpr Escaping pager_quoted{Escaping::High::escaped, true, true};

struct EscapeCase {
    const char* name;
    std::string text;
    Escaping how;
    std::string shown;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ShowsTheBytesTheCallerNeedsEscaped) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escaped(c.text, c.how), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Escape,
    ::testing::Values(
        // Control codes and DEL always, whatever the caller.
        EscapeCase{"message_controls", std::string("a\0b\x1b[2J\n\x7f", 9), message,
                   "a\\x00b\\x1b[2J\\x0a\\x7f"},
        EscapeCase{"pager_controls", std::string("a\0b\x1b\x7f", 5), pager_bytes,
                   "a\\x00b\\x1B\\x7F"},
        // A message keeps the locale's text; a pager byte above 0x7F is escaped.
        EscapeCase{"message_keeps_utf8", "caf\xc3\xa9 \xff", message, "caf\xc3\xa9 \xff"},
        EscapeCase{"pager_escapes_high", "caf\xc3\xa9 \xff", pager_bytes, "caf\\xC3\\xA9 \\xFF"},
        EscapeCase{"edges_of_printable", " ~\x1f\x80", pager_bytes, " ~\\x1F\\x80"},
        // Quotes and backslashes only where the value sits in quotes.
        EscapeCase{"unquoted_keeps_quote", "say \"hi\" \\", pager_bytes, "say \"hi\" \\"},
        EscapeCase{"quoted_escapes_quote", "say \"hi\" \\\x01", pager_quoted,
                   "say \\\"hi\\\" \\\\\\x01"},
        EscapeCase{"empty", "", pager_quoted, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printable, IsTheMessageEscaping) {
    const std::string text = std::string("x\x1b\x7f\xc3\xa9\0\"", 7);
    EXPECT_EQ(printable(text), "x\\x1b\\x7f\xc3\xa9\\x00\"");
}

// A message for the terminal: the locale's letters pass, while a C1 control
// (raw, or as UTF-8) or any byte of malformed UTF-8 would reach the terminal
// as a command or as garbage and is escaped, byte by byte.
struct TerminalCase {
    const char* name;
    std::string text;
    std::string shown;
};

class TerminalText : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalText, KeepsWellFormedLettersAndEscapesTheRest) {
    const TerminalCase& c = GetParam();
    EXPECT_EQ(printable(c.text), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalText,
    ::testing::Values(TerminalCase{"latin", "M\xc3\xbcller.bin", "M\xc3\xbcller.bin"},
                      TerminalCase{"cjk", "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
                      TerminalCase{"four_bytes", "\xf0\x9f\x93\x9f", "\xf0\x9f\x93\x9f"},
                      TerminalCase{"highest_code_point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                      TerminalCase{"below_surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
                      TerminalCase{"no_break_space", "a\xc2\xa0z", "a\xc2\xa0z"},
                      // C1 controls: CSI, NEL, OSC and ST raw, and as UTF-8.
                      TerminalCase{"raw_csi",
                                   "\x9b"
                                   "2J",
                                   "\\x9b2J"},
                      TerminalCase{"raw_c1_edges", "\x80\x9f", "\\x80\\x9f"},
                      TerminalCase{"utf8_nel", "a\xc2\x85z", "a\\xc2\\x85z"},
                      TerminalCase{"utf8_osc_st",
                                   "\xc2\x9d"
                                   "0;x\xc2\x9c",
                                   "\\xc2\\x9d0;x\\xc2\\x9c"},
                      // Malformed: overlong forms, surrogates, beyond U+10FFFF, stray and
                      // cut sequences, bytes UTF-8 never uses.
                      TerminalCase{"overlong_two", "\xc0\xaf", "\\xc0\\xaf"},
                      TerminalCase{"overlong_c1", "\xc1\x9b", "\\xc1\\x9b"},
                      TerminalCase{"overlong_three", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
                      TerminalCase{"overlong_four", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
                      TerminalCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      TerminalCase{"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      TerminalCase{"lead_f5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
                      TerminalCase{"stray_continuation", "a\xa9z", "a\\xa9z"},
                      TerminalCase{"cut_at_end", "ab\xe4\xb8", "ab\\xe4\\xb8"},
                      TerminalCase{"cut_before_ascii", "\xe4\xb8z\xc3", "\\xe4\\xb8z\\xc3"},
                      TerminalCase{"cut_before_lead", "\xe4\xc3\xa9", "\\xe4\xc3\xa9"},
                      TerminalCase{"never_used", "\xfe\xff", "\\xfe\\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalText, TakesTheCallersHexAndQuoting) {
    const Escaping how{Escaping::High::text, true, true};
    EXPECT_EQ(escaped("\"\xc3\xa9\x9b\xc2\x85\"", how), "\\\"\xc3\xa9\\x9B\\xC2\\x85\\\"");
}

} // namespace
} // namespace pager
