// The FTDI adapter's pin map and device choice: good texts give the wiring and
// the device they say, bad ones one line that names the problem.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ftdi/pins.h"

namespace pager::ftdi {
namespace {

// The result is a pin number, 0 for D0 to 7 for D7, not the pin's bit mask.
int pin_of(const PinMap& m, Line l) {
    return m.pin(l);
}
// The pin number of each line, indexed by Line.
std::array<int, line_count> pin_numbers(const PinMap& m) {
    // The array follows the order of the Line enumerators, so the expected arrays in GoodPins rely
    // on that order too: reordering Line means reordering each of those rows.
    std::array<int, line_count> n{};
    for (int k = 0; k < line_count; ++k)
        n[std::size_t(k)] = m.pin(Line(k));
    return n;
}

TEST(FtdiPins, DefaultWiringIsTheReadmeTable) {
    PinMap m;
    EXPECT_EQ(pin_of(m, Line::sk), 0);
    EXPECT_EQ(pin_of(m, Line::di), 1);
    EXPECT_EQ(pin_of(m, Line::dout), 2);
    EXPECT_EQ(pin_of(m, Line::cs), 3);
    EXPECT_EQ(pin_of(m, Line::power), 4);
    EXPECT_EQ(pin_of(m, Line::loop_out), 5);
    EXPECT_EQ(pin_of(m, Line::loop_in), 6);
    // DO (D2) and the loopback's sense (D6) are inputs; D7 is left alone.
    EXPECT_EQ(m.outputs(), 0b0011'1011);
}

// What the formatters write, --pins and --adapter take back as it was.
TEST(FtdiPins, TextsReadBackAsTheyWere) {
    // The formatter names all seven lines, including those still on their default pins, and uses D
    // names.
    const std::string all = "cs=D3,sk=D0,di=D1,do=D2,power=D4,loop_out=D5,loop_in=D6";
    EXPECT_EQ(format_pins(PinMap{}), all);
    std::string error;
    // The second text checks aliases: CTS is D3 and RTS# is D2, both already the defaults for cs
    // and do, so only loop_in really moves. Its formatted text can't equal the input, which is why
    // the parsed maps are compared and not the strings.
    for (const char* text : {"sk=D1,di=D0", "cs=CTS,do=RTS#,loop_in=D7"}) {
        auto m = parse_pins(text, error);
        // ASSERT, not EXPECT, because *m is dereferenced below. A failure leaves the whole test,
        // so the remaining texts and the selectors are not tried.
        ASSERT_TRUE(m) << text << ": " << error;
        auto again = parse_pins(format_pins(*m), error);
        ASSERT_TRUE(again) << format_pins(*m) << ": " << error;
        EXPECT_EQ(*again, *m) << text;
    }
    // Each pair is an input and its canonical form: ids as four hex digits without 0x (403 becomes
    // 0403), serial before interface, and the interface letter in upper case.
    const std::pair<const char*, const char*> selectors[] = {
        {"ftdi", "ftdi"},
        {"ftdi:0x0403:0x6010", "ftdi:0403:6010"},
        {"ftdi,interface=b,serial=X", "ftdi,serial=X,interface=B"},
        {"ftdi:403:6011,serial=FT4,interface=C", "ftdi:0403:6011,serial=FT4,interface=C"},
    };
    for (auto [text, canonical] : selectors) {
        auto s = parse_selector(text, error);
        ASSERT_TRUE(s) << text << ": " << error;
        EXPECT_EQ(format_selector(*s), canonical);
        // Parsing the canonical text again shows that formatting lost nothing, which the string
        // comparison alone would not.
        auto again = parse_selector(format_selector(*s), error);
        ASSERT_TRUE(again) << canonical << ": " << error;
        EXPECT_EQ(*again, *s) << text;
    }
}

struct GoodPins {
    std::string name;
    std::string text;
    // Pin numbers in Line order, so they compare directly with what pin_numbers returns.
    std::array<int, line_count> pins; // cs sk di do power loop_out loop_in
};

class GoodPinText : public ::testing::TestWithParam<GoodPins> {};

TEST_P(GoodPinText, GivesTheWiring) {
    std::string error;
    auto m = parse_pins(GetParam().text, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(pin_numbers(*m), GetParam().pins);
}

// Clashes must be judged on the finished map, not entry by entry: in "sk=D1,di=D0", sk lands on
// di's default D1 until the second entry moves di away. The serial_names row gives the default
// pins because TXD, RXD, RTS and CTS stand for D0 to D3, in either case and with an optional
// trailing #.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodPinText,
    ::testing::Values(GoodPins{"the_default_spelled_out",
                               "cs=D3,sk=D0,di=D1,do=D2,power=D4,loop_out=D5,loop_in=D6",
                               {3, 0, 1, 2, 4, 5, 6}},
                      // Lines not named keep their default pins.
                      GoodPins{"one_line_moved", "loop_in=D7", {3, 0, 1, 2, 4, 5, 7}},
                      GoodPins{
                          "serial_names", "cs=CTS,sk=txd,di=RXD,do=RTS#", {3, 0, 1, 2, 4, 5, 6}},
                      GoodPins{"swapped_clock_and_data", "sk=D1,di=D0", {3, 1, 0, 2, 4, 5, 6}},
                      GoodPins{"everything_moved",
                               "cs=D7,sk=D6,di=D5,do=D4,power=D3,loop_out=D2,loop_in=D1",
                               {7, 6, 5, 4, 3, 2, 1}}),
    [](const auto& info) { return info.param.name; });

struct BadPins {
    std::string name;
    std::string text;
    std::string error;
};

class BadPinText : public ::testing::TestWithParam<BadPins> {};

TEST_P(BadPinText, IsRefusedWithOneLine) {
    std::string error;
    // EXPECT lets the test go on, so the message is still compared when a bad text is accepted.
    EXPECT_FALSE(parse_pins(GetParam().text, error));
    EXPECT_EQ(error, GetParam().error);
    // The exact comparison above would accept a line break if the table held one; this check also
    // binds the expected texts.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// The clash message depends on the directions of the lines, not on which one was moved. Both
// "do=D3" and "power=D2" put an output on DO's pin, and both messages ask for DO to be moved. Two
// outputs or two inputs on one pin are reported as sharing it. A repeated line is refused even if
// its last value is the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPinText,
    ::testing::Values(
        // CS moved onto the default clock pin.
        BadPins{"two_outputs_share", "cs=D0",
                "--pins: CS and SK share D0; give each line its own pin"},
        BadPins{"do_on_an_output", "do=D3",
                "--pins: DO must be an input, but D3 drives CS; give DO a pin of its own"},
        BadPins{"output_onto_do", "power=D2",
                "--pins: DO must be an input, but D2 drives POWER; give DO a pin of its own"},
        BadPins{"loop_sense_on_an_output", "loop_in=D5",
                "--pins: LOOP_IN must be an input, but D5 drives LOOP_OUT; give LOOP_IN a pin "
                "of its own"},
        BadPins{"two_inputs_share", "loop_in=D2",
                "--pins: DO and LOOP_IN share D2; give each line its own pin"},
        BadPins{"unknown_line", "clk=D0",
                "--pins: unknown line 'clk' (known: cs, sk, di, do, power, loop_out, loop_in)"},
        BadPins{"pin_out_of_range", "cs=D8",
                "--pins: cs needs a pin D0 to D7 (or TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI)"},
        BadPins{"no_pin", "cs",
                "--pins: cs needs a pin D0 to D7 (or TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI)"},
        BadPins{"line_twice", "cs=D7,cs=D3", "--pins: line cs is given more than once"},
        BadPins{"empty", "", "--pins needs a list such as cs=D3,sk=D0,di=D1,do=D2,power=D4"}),
    [](const auto& info) { return info.param.name; });

struct GoodSelector {
    std::string name;
    std::string text;
    // Filled in order: vendor id, product id, serial, interface letter. Zero or an empty string
    // means the text did not name that part.
    Selector want;
};

class GoodSelectorText : public ::testing::TestWithParam<GoodSelector> {};

TEST_P(GoodSelectorText, NamesTheDevice) {
    std::string error;
    auto s = parse_selector(GetParam().text, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(*s, GetParam().want);
}

// Ids are read as hex with or without 0x, options may come in either order, and a lower-case
// interface letter is stored in upper case.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodSelectorText,
    ::testing::Values(
        GoodSelector{"first_found", "ftdi", {}},
        GoodSelector{"ids", "ftdi:0403:6014", {0x0403, 0x6014, "", 0}},
        GoodSelector{"ids_with_0x", "ftdi:0x0403:0x6010", {0x0403, 0x6010, "", 0}},
        GoodSelector{"serial", "ftdi,serial=A1B2C3", {0, 0, "A1B2C3", 0}},
        GoodSelector{
            "everything", "ftdi:0403:6011,serial=FT4,interface=c", {0x0403, 0x6011, "FT4", 'C'}},
        GoodSelector{"interface_first", "ftdi,interface=B,serial=X", {0, 0, "X", 'B'}}),
    [](const auto& info) { return info.param.name; });

struct BadSelector {
    std::string name;
    std::string text;
    // Only the beginning of the message is fixed, so the advice after it can be reworded without
    // touching the table.
    std::string error_start;
};

class BadSelectorText : public ::testing::TestWithParam<BadSelector> {};

TEST_P(BadSelectorText, IsRefusedWithOneLine) {
    std::string error;
    EXPECT_FALSE(parse_selector(GetParam().text, error));
    // substr stops at the end of a shorter string, so an empty or short error fails the comparison
    // instead of throwing. The full message is printed on failure.
    EXPECT_EQ(error.substr(0, GetParam().error_start.size()), GetParam().error_start) << error;
}

// A single id makes the whole adapter name unknown, while two ids with a bad value get the VID:PID
// message. Zero is refused as an id, which keeps it free to mean "not named" in Selector. 60011
// has five hex digits and would not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSelectorText,
    ::testing::Values(BadSelector{"other_adapter", "parport", "unknown adapter 'parport'"},
                      BadSelector{"one_id", "ftdi:0403", "unknown adapter 'ftdi:0403'"},
                      BadSelector{"bad_id", "ftdi:0403:60g1", "--adapter=ftdi:VID:PID needs"},
                      BadSelector{"zero_id", "ftdi:0:6001", "--adapter=ftdi:VID:PID needs"},
                      BadSelector{"long_id", "ftdi:0403:60011", "--adapter=ftdi:VID:PID needs"},
                      BadSelector{"interface_e", "ftdi,interface=E", "--adapter: 'interface=E'"},
                      BadSelector{"empty_serial", "ftdi,serial=", "--adapter: 'serial='"},
                      BadSelector{"serial_twice", "ftdi,serial=A,serial=B",
                                  "--adapter: 'serial' is given twice"},
                      BadSelector{"interface_twice", "ftdi,interface=A,interface=B",
                                  "--adapter: 'interface' is given twice"},
                      BadSelector{"unknown_part", "ftdi,speed=1", "--adapter: 'speed=1'"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pager::ftdi
