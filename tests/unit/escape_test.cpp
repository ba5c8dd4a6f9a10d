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

} // namespace
} // namespace pager
