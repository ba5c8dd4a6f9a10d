// The one --pins grammar beyond a byte-wide port: an adapter of twelve pins
// (D0 to D11, D10 and D11 only read) takes pins above D7 for any line, names
// them back, and refuses a shared pin, a pin it lacks and a driven line on a
// pin that only reads, each in one line.
#include <gtest/gtest.h>

#include <string>

#include "backend/pin_wiring.h"

namespace pager::wiring {
namespace {

int twelve_pins(const std::string& t) {
    if (t.size() < 2 || t.size() > 3 || t[0] != 'D') return -1;
    for (std::size_t k = 1; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return -1;
    const int n = std::stoi(t.substr(1));
    return n < 12 ? n : -1;
}

const PinRules rules{
    .pin_number = twelve_pins,
    .pins = "D0 to D11",
    .drive = 0x03FF,
    .chip = "twelve-pin chip",
    .drive_pins = "D0 to D9",
    .several_power = true,
    .none = true,
};
const PinMap defaults{{0x001, 0x002, 0x004, 0x008, 0, 0, 0}};

TEST(PinWiring, PinsAboveD7AreTakenAndNamedBack) {
    std::string error;
    const auto m =
        parse_pins(rules, defaults, "cs=D9,do=D11,power=D8+D3,loop_out=D4,loop_in=D10", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->bit(Line::cs), 0x200);
    EXPECT_EQ(m->bit(Line::dout), 0x800);
    EXPECT_EQ(m->bit(Line::power), 0x108);
    EXPECT_EQ(m->pin(Line::loop_in), 10);
    EXPECT_EQ(m->outputs(), 0x200 | 0x002 | 0x004 | 0x108 | 0x010);
    EXPECT_EQ(m->inputs_of(0x800 | 0x400), hw::status::DO | hw::status::LOOP_IN);
    const std::string text = format_pins(*m);
    EXPECT_EQ(text, "cs=D9,sk=D1,di=D2,do=D11,power=D3+D8,loop_out=D4,loop_in=D10");
    const auto again = parse_pins(rules, defaults, text, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *m);
}

TEST(PinWiring, RefusalsNameThePinsAboveD7) {
    const std::pair<const char*, const char*> cases[] = {
        {"cs=D9,sk=D9", "--pins: CS and SK share D9; give each line its own pin"},
        {"cs=D12", "--pins: cs needs a pin D0 to D11"},
        {"sk=D10", "--pins: SK must be driven, but D10 only reads on the twelve-pin chip; give SK "
                   "one of D0 to D9"},
        {"do=D8,power=D8", "--pins: DO must be an input, but D8 drives POWER; give DO a pin of its "
                           "own"},
    };
    for (const auto& [text, line] : cases) {
        std::string error;
        EXPECT_FALSE(parse_pins(rules, defaults, text, error)) << text;
        EXPECT_EQ(error, line) << text;
    }
}

} // namespace
} // namespace pager::wiring
