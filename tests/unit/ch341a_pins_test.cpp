// The CH341A programmer's pin map and device choice: good texts give the
// wiring and device they say and come back from their text unchanged, bad ones
// one line that names the problem.
#include <gtest/gtest.h>

#include <string>

#include "ch341a/pins.h"
#include "hw/hardware.h"

namespace pager::ch341a {
namespace {

TEST(Ch341aPins, DefaultWiringIsTheStockBoardsSocket) {
    PinMap m;
    // cs sk di do: D0, D3, D5, D7; no power line, no loopback wire.
    EXPECT_EQ(m.pins, (wiring::PinMasks{0x01, 0x08, 0x20, 0x80, 0, 0, 0}));
    EXPECT_FALSE(m.has_loopback());
    EXPECT_FALSE(m.has_power());
    EXPECT_EQ(m.outputs(), 0x29); // CS, SK, DI driven; D7 reads
    EXPECT_EQ(to_text(m), "cs=D0,sk=D3,di=D5,do=D7,power=none,loop=none");
    EXPECT_EQ(m.pins_for(hw::line::UPPER | hw::line::LOOP), 0);
}

TEST(Ch341aPins, TheBoardWithPowerAndLoopbackWires) {
    std::string error;
    auto board = parse_pins("power=D1+D2,loop_out=D4,loop_in=D6", error);
    ASSERT_TRUE(board) << error;
    const PinMap m = *board;
    // cs sk di do power loop_out loop_in: D0, D3, D5, D7, D1+D2, D4, D6.
    EXPECT_EQ(m.pins, (wiring::PinMasks{0x01, 0x08, 0x20, 0x80, 0x06, 0x10, 0x40}));
    EXPECT_EQ(m.outputs(), 0x3F); // D0-D5 drive, D6 and D7 read
    EXPECT_EQ(to_text(m), "cs=D0,sk=D3,di=D5,do=D7,power=D1+D2,loop_out=D4,loop_in=D6");
    // The link's lines onto the pins: the four upper lines all feed power.
    EXPECT_EQ(m.pins_for(hw::line::CS | hw::line::SK), 0x09);
    EXPECT_EQ(m.pins_for(hw::line::UPPER6), 0x06);
    EXPECT_EQ(m.pins_for(hw::line::DI | hw::line::LOOP), 0x30);
    EXPECT_EQ(m.inputs_of(0x80), hw::status::DO);
    EXPECT_EQ(m.inputs_of(0x40), hw::status::LOOP_IN);
    EXPECT_EQ(m.inputs_of(0x3F), 0);
}

struct GoodPins {
    std::string name;
    std::string text;
    wiring::PinMasks pins; // cs sk di do power loop_out loop_in
};

class Ch341aGoodPins : public ::testing::TestWithParam<GoodPins> {};

// The round trip compares maps, not texts, because to_text spells out lines the input left to
// their defaults.
TEST_P(Ch341aGoodPins, GiveTheWiringAndComeBackFromTheirText) {
    std::string error;
    auto m = parse_pins(GetParam().text, error);
    // Stops the test here on a refusal, since the lines below dereference the result.
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->pins, GetParam().pins);
    auto again = parse_pins(to_text(*m), error);
    ASSERT_TRUE(again) << to_text(*m) << ": " << error;
    EXPECT_EQ(*again, *m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aGoodPins,
    ::testing::Values(
        GoodPins{"the_default_spelled_out",
                 "cs=D0,sk=D3,di=D5,do=D7,power=none,loop=none",
                 {0x01, 0x08, 0x20, 0x80, 0, 0, 0}},
        GoodPins{"the_wired_board_spelled_out",
                 "cs=D0,sk=D3,di=D5,do=D7,power=D1+D2,loop_out=D4,loop_in=D6",
                 {0x01, 0x08, 0x20, 0x80, 0x06, 0x10, 0x40}},
        GoodPins{"lower_case_pins", "cs=d0,sk=d3", {0x01, 0x08, 0x20, 0x80, 0, 0, 0}},
        GoodPins{
            "loopback_wire", "loop_out=D4,loop_in=D6", {0x01, 0x08, 0x20, 0x80, 0, 0x10, 0x40}},
        GoodPins{"power_from_the_board_loop_none",
                 "power=D1+D2,loop=none",
                 {0x01, 0x08, 0x20, 0x80, 0x06, 0, 0}},
        GoodPins{"power_on_one_pin", "power=D2", {0x01, 0x08, 0x20, 0x80, 0x04, 0, 0}},
        GoodPins{"power_on_three_pins_freed_by_no_loop",
                 "loop=none,power=D1+D2+D4",
                 {0x01, 0x08, 0x20, 0x80, 0x16, 0, 0}},
        // An input may sit on a pin of D0-D5, which then reads.
        GoodPins{
            "do_on_a_pin_that_could_drive", "do=D4,loop=none", {0x01, 0x08, 0x20, 0x10, 0, 0, 0}},
        GoodPins{"inputs_swapped",
                 "do=D6,loop_out=D4,loop_in=D7",
                 {0x01, 0x08, 0x20, 0x40, 0, 0x10, 0x80}},
        GoodPins{"both_without_power_or_loop",
                 "power=none,loop=none",
                 {0x01, 0x08, 0x20, 0x80, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

struct BadPins {
    std::string name;
    std::string text;
    std::string error;
};

class Ch341aBadPins : public ::testing::TestWithParam<BadPins> {};

// The message is compared in full, so each case also fixes which problem is reported when a text
// has several.
TEST_P(Ch341aBadPins, AreRefusedWithOneLine) {
    std::string error;
    EXPECT_FALSE(parse_pins(GetParam().text, error));
    EXPECT_EQ(error, GetParam().error);
    // Since the message equals the table's text, this holds the table itself to single-line
    // messages.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aBadPins,
    ::testing::Values(
        BadPins{"two_outputs_share", "cs=D3",
                "--pins: CS and SK share D3; give each line its own pin"},
        BadPins{"output_onto_power", "power=D1+D2,sk=D2",
                "--pins: SK and POWER share D2; give each line its own pin"},
        BadPins{"do_on_a_driving_pin", "do=D0",
                "--pins: DO must be an input, but D0 drives CS; give DO a pin of its own"},
        BadPins{"loop_sense_on_power", "power=D1+D2,loop_out=D4,loop_in=D1",
                "--pins: LOOP_IN must be an input, but D1 drives POWER; give LOOP_IN a pin of its "
                "own"},
        BadPins{"two_inputs_share", "loop_out=D4,loop_in=D7",
                "--pins: DO and LOOP_IN share D7; give each line its own pin"},
        BadPins{"driven_line_on_d6", "sk=D6",
                "--pins: SK must be driven, but D6 only reads on the CH341A; give SK one of D0 to "
                "D5"},
        BadPins{"power_on_d7", "power=D1+D7",
                "--pins: POWER must be driven, but D7 only reads on the CH341A; give POWER one of "
                "D0 to D5"},
        BadPins{"unknown_line", "clk=D0",
                "--pins: unknown line 'clk' (known: cs, sk, di, do, power, loop_out, loop_in, "
                "loop)"},
        BadPins{"pin_out_of_range", "cs=D8", "--pins: cs needs a pin D0 to D7"},
        BadPins{"no_pin", "cs", "--pins: cs needs a pin D0 to D7"},
        BadPins{"an_ftdi_name", "cs=CTS", "--pins: cs needs a pin D0 to D7"},
        BadPins{"two_pins_for_a_signal", "cs=D0+D4", "--pins: CS takes one pin, not D0+D4"},
        BadPins{"bad_power_pin", "power=D1+X",
                "--pins: power needs pins D0 to D5, one or joined by + (D1+D2), or none"},
        BadPins{"power_pin_twice", "power=D1+D1", "--pins: power names D1 twice"},
        BadPins{"cs_none", "cs=none", "--pins: CS needs a pin; only power and loop may be none"},
        BadPins{"half_a_loopback", "loop_out=none",
                "--pins: loop_out=none leaves half a loopback; give loop=none for a board "
                "without the loopback wire"},
        BadPins{"loop_with_a_pin", "loop=D4",
                "--pins: loop takes only none (a board without the loopback wire); give its pins "
                "with loop_out= and loop_in="},
        BadPins{"loop_none_and_its_pin", "loop=none,loop_in=D6",
                "--pins: loop=none and loop_in exclude each other; give one of them"},
        BadPins{"line_twice", "cs=D0,cs=D0", "--pins: line cs is given more than once"},
        BadPins{"loop_twice", "loop=none,loop=none", "--pins: line loop is given more than once"},
        BadPins{"half_a_wire_out", "loop_out=D4",
                "--pins: the loopback needs both ends: give loop_in too (loop_out=D4,loop_in=D6 "
                "on a board with the wire), or neither"},
        BadPins{"half_a_wire_in", "loop_in=D6",
                "--pins: the loopback needs both ends: give loop_out too (loop_out=D4,loop_in=D6 "
                "on a board with the wire), or neither"},
        BadPins{"empty", "",
                "--pins needs a list such as cs=D0,sk=D3,di=D5,do=D7,power=none,loop=none"}),
    [](const auto& info) { return info.param.name; });

// With both loop lines gone the text says loop=none once, instead of naming loop_out and loop_in
// separately.
TEST(Ch341aPins, NoLoopbackNorPowerSpellsThemOut) {
    std::string error;
    auto m = parse_pins("loop=none,power=none", error);
    ASSERT_TRUE(m) << error;
    EXPECT_FALSE(m->has_loopback());
    EXPECT_FALSE(m->has_power());
    EXPECT_EQ(to_text(*m), "cs=D0,sk=D3,di=D5,do=D7,power=none,loop=none");
    // Only CS, SK and DI still drive: 0x01 | 0x08 | 0x20 = 0x29. D1, D2 and D4 are no longer
    // outputs.
    EXPECT_EQ(m->outputs(), 0x29);
    // Lines without a pin map to no bits at all, so raising them is accepted and changes nothing.
    EXPECT_EQ(m->pins_for(hw::line::UPPER | hw::line::LOOP), 0);
}

struct SelectorCase {
    std::string name;
    std::string text;
    std::uint16_t vid, pid;
    std::string back; // its text
};

class Ch341aGoodSelector : public ::testing::TestWithParam<SelectorCase> {};

// The text that comes back is the normal form, which may differ from the one given, so it has its
// own column.
TEST_P(Ch341aGoodSelector, NamesTheDeviceAndComesBack) {
    std::string error;
    auto s = parse_selector(GetParam().text, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->vid, GetParam().vid);
    EXPECT_EQ(s->pid, GetParam().pid);
    EXPECT_EQ(to_text(*s), GetParam().back);
    // Compares the parse results themselves: a refusal here would not equal s, which is known to
    // hold a value.
    EXPECT_EQ(parse_selector(to_text(*s), error), s);
}

// Ids are hexadecimal in either case, with or without 0x. The normal form drops them when both are
// the defaults, and otherwise prints both in lower case padded to four digits, so abc and 1 become
// 0abc and 0001.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aGoodSelector,
    ::testing::Values(
        SelectorCase{"first_found", "ch341a", 0x1a86, 0x5512, "ch341a"},
        SelectorCase{"default_ids_named", "ch341a:1A86:5512", 0x1a86, 0x5512, "ch341a"},
        SelectorCase{"other_ids", "ch341a:0x1a86:0x5513", 0x1a86, 0x5513, "ch341a:1a86:5513"},
        SelectorCase{"short_ids", "ch341a:abc:1", 0x0abc, 0x0001, "ch341a:0abc:0001"}),
    [](const auto& info) { return info.param.name; });

struct BadSelector {
    std::string name;
    std::string text;
    std::string error;
};

class Ch341aBadSelector : public ::testing::TestWithParam<BadSelector> {};

TEST_P(Ch341aBadSelector, IsRefusedWithOneLine) {
    std::string error;
    EXPECT_FALSE(parse_selector(GetParam().text, error));
    EXPECT_EQ(error, GetParam().error);
}

// Two kinds of refusal: a text that is neither the bare name nor the name with two ids is an
// unknown adapter, quoted whole, while two ids with a bad value get the hint about hexadecimal
// ids. An id of 0 is bad, and so is 55120, whose five digits exceed the 16 bits of a USB id.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aBadSelector,
    ::testing::Values(
        BadSelector{"other_adapter", "ftdi",
                    "unknown adapter 'ftdi' (known: --adapter=ch341a[:VID:PID])"},
        BadSelector{"one_id", "ch341a:1a86",
                    "unknown adapter 'ch341a:1a86' (known: --adapter=ch341a[:VID:PID])"},
        BadSelector{"bad_id", "ch341a:1a86:55g2",
                    "--adapter=ch341a:VID:PID needs two hexadecimal USB ids such as "
                    "ch341a:1a86:5512"},
        BadSelector{"zero_id", "ch341a:0:5512",
                    "--adapter=ch341a:VID:PID needs two hexadecimal USB ids such as "
                    "ch341a:1a86:5512"},
        BadSelector{"long_id", "ch341a:1a86:55120",
                    "--adapter=ch341a:VID:PID needs two hexadecimal USB ids such as "
                    "ch341a:1a86:5512"},
        BadSelector{"options_it_lacks", "ch341a,serial=X",
                    "unknown adapter 'ch341a,serial=X' (known: --adapter=ch341a[:VID:PID])"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pager::ch341a
