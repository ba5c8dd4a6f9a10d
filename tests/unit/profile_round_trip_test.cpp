// What show prints, program takes back: for an image holding values the form
// cannot set (addresses it cannot hold, greeting bytes it cannot enter,
// codes without a name), show's text parses, and programmed onto the same
// pager changes no word.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "control/control.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "image/settings.h"

namespace pager {
namespace {

// An image as F1 writes it from the start settings.
Words written_image() {
    // The three calls go in this order: reset_all puts the settings at their start values,
    // fill_image turns settings into words, and put_greeting_block adds the greeting. The return
    // is a copy of the global eeprom, so a test can change its words without touching the global.
    reset_all();
    fill_image();
    put_greeting_block();
    return eeprom;
}

// An address takes two words, high part first, so the addresses after A sit at addressA + 2, + 4
// and + 6.
void put_pair(Words& w, int at, AddressPair p) {
    w[std::size_t(at)] = p.hi;
    w[std::size_t(at + 1)] = p.lo;
}

// Reads two bytes for each greeting word and does not check the length, so callers bring the
// string to full size with pad first.
void put_greeting(Words& w, const std::string& bytes) {
    for (int k = 0; k < word::greeting_words; ++k)
        w[std::size_t(word::greeting + k)] = char_pair(std::uint8_t(bytes[std::size_t(2 * k)]),
                                                       std::uint8_t(bytes[std::size_t(2 * k + 1)]));
}

// Replaces only the bits under mask and keeps the other settings in the word. The bits are not
// masked, so they must lie within mask: language with 0x5000 stores code 5.
void put_spf(Words& w, std::uint32_t mask, std::uint32_t bits) {
    w[word::spf] = (w[word::spf] & ~mask) | bits;
}

// One case: poke turns a freshly written image into one with the values under test.
struct OddImage {
    const char* name;
    std::function<void(Words&)> poke;
    std::string shown; // show's text holds this line
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const OddImage& c, std::ostream* os) {
    *os << c.name;
}

class ShowThenProgram : public ::testing::TestWithParam<OddImage> {};

// Each case makes two checks: show prints the expected text, and the whole text, parsed and
// programmed onto the same image, gives back identical words.
TEST_P(ShowThenProgram, WritesNoWord) {
    const OddImage& c = GetParam();
    Words image = written_image();
    c.poke(image);

    const auto shown = profile_from_image(image);
    ASSERT_TRUE(shown.has_value());
    const std::string text = format_shown_profile(*shown);
    // A plain substring search. Where the expected text ends in a newline right after the value, a
    // commented-out line cannot match, because its explanation stands between the two.
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    // One line for each field, commented out or not: a field may neither vanish nor spill onto a
    // second line through an unescaped byte.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), profile_fields) << text;

    Profile read;
    std::string error;
    ASSERT_TRUE(parse_profile(text, "p", read, error)) << error << "\n" << text;
    // The image is both the base and the reference, so a field that show left as a comment must
    // come through with its old words.
    const Words programmed = image_from_profile(image, true, read);
    for (const WordDifference& d : compare_words(programmed, image))
        ADD_FAILURE() << "word " << d.word << " would be written: " << std::hex << d.held
                      << " over " << d.wanted << "\n"
                      << text;
}

// Fills up to 16 bytes, and would cut a longer string to 16.
std::string pad(std::string s, char with) {
    s.resize(16, with);
    return s;
}

// The call word holds the call type in its high byte and the unread alert in its low byte: 3 * 256
// + 30 shows as call_type = 3, and a plain 15 as unread_alert = 15.
std::vector<OddImage> odd_images() {
    return {
        // What the form sets prints as a line program takes.
        {"as_written", [](Words&) {}, "address_a = 0\n"},
        {"settable_values",
         [](Words& w) {
             // 2097151 is the highest address the form takes. The greeting prints in quotes
             // because of its leading blank, with quotes, backslash and byte 0x7F escaped; the
             // seven padding blanks at its end are dropped.
             put_pair(w, word::addressA, pack_address(1234567));
             put_pair(w, word::addressE, pack_group_address(2097151));
             put_greeting(w, pad(" \"HI\" \\ \x7F", ' '));
         },
         "greeting = \" \\\"HI\\\" \\\\ \\x7F\"\n"},
        // Addresses the form cannot hold.
        {"address_a_5", [](Words& w) { put_pair(w, word::addressA, pack_address(5)); },
         "# address_a = 5  (no address the form can set: program keeps the pager's value)\n"},
        {"address_b_1", [](Words& w) { put_pair(w, word::addressA + 2, pack_address(1)); },
         "# address_b = 1  ("},
        {"address_d_7", [](Words& w) { put_pair(w, word::addressA + 6, pack_address(7)); },
         "# address_d = 7  ("},
        {"address_c_above",
         [](Words& w) { put_pair(w, word::addressA + 4, pack_address(2097152)); },
         "# address_c = 2097152  ("},
        {"address_a_highest_bits",
         [](Words& w) {
             // These words have 24 set bits in a row, but the address shown, 8388607, has only 23.
             // The number alone does not account for the words, so they must be kept as they are.
             w[word::addressA] = 0xFFFF;
             w[word::addressA + 1] = 0xFF00;
         },
         "# address_a = 8388607  ("},
        {"address_e_above",
         [](Words& w) { put_pair(w, word::addressE, pack_group_address(3000000)); },
         "# address_e = 3000000  ("},
        // Greeting bytes the form cannot enter.
        {"greeting_nul_padding", [](Words& w) { put_greeting(w, pad("HELLO", '\0')); },
         "# greeting = \"HELLO\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\"  (bytes "
         "the form cannot enter: program keeps the pager's value)\n"},
        {"greeting_cp437", [](Words& w) { put_greeting(w, pad("Caf\x82", ' ')); },
         "# greeting = \"Caf\\x82\"  ("},
        {"greeting_blank_part", [](Words& w) { put_greeting(w, pad("", '\xFF')); },
         "# greeting = \"\\xFF\\xFF"},
        {"greeting_control",
         [](Words& w) {
             // The literal is split because a hex escape takes every hex digit that follows:
             // written together, \x01B would be read as one escape.
             put_greeting(w, pad("A\x01"
                                 "B",
                                 ' '));
         },
         "# greeting = \"A\\x01B\"  ("},
        // Codes without a name on the form.
        {"language_5", [](Words& w) { put_spf(w, spf::language, 0x5000); },
         "# language = 5  (no name on the form: program keeps the pager's value)\n"},
        {"language_7", [](Words& w) { put_spf(w, spf::language, 0x7000); }, "# language = 7  ("},
        {"baud_none", [](Words& w) { put_spf(w, spf::baud, 0); }, "# baud_rate = 0  ("},
        {"call_type_3", [](Words& w) { w[word::call] = 3 * 256 + 30; }, "# call_type = 3  ("},
        {"call_type_255", [](Words& w) { w[word::call] = 0xFF00; }, "# call_type = 255  ("},
        {"unread_alert_15", [](Words& w) { w[word::call] = 15; }, "# unread_alert = 15  ("},
        // Lockout counts the form never writes show as the form shows them.
        {"lockout_count_77_on",
         [](Words& w) {
             // With the lockout bit set, a count of 77 shows as 60 Seconds; with the bit clear,
             // the next case shows Disable even at 54, the count for 30 seconds. Both print as
             // live lines, so programming them must not replace the odd count.
             put_spf(w, spf::lockout, spf::lockout);
             w[word::lockout] = (w[word::lockout] & 0xFF00) | 77;
         },
         "lockout = 60 Seconds\n"},
        {"lockout_count_54_off",
         [](Words& w) { w[word::lockout] = (w[word::lockout] & 0xFF00) | 54; },
         "lockout = Disable\n"},
        {"all_at_once",
         [](Words& w) {
             // Combines an address between 1 and 7, one above 2097151, control bytes and NULs in
             // the greeting, language 6 with no baud bit, and call type 9 with unread alert 1.
             // Only the last is looked for in the text; the word comparison covers the rest.
             put_pair(w, word::addressA, pack_address(3));
             put_pair(w, word::addressA + 2, pack_address(4000000));
             put_greeting(w, pad("\x01\x02\x80", '\0'));
             put_spf(w, spf::language | spf::baud, 0x6000);
             w[word::call] = 0x0901;
         },
         "# unread_alert = 1  ("},
    };
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, ShowThenProgram, ::testing::ValuesIn(odd_images()),
                         [](const auto& info) { return std::string(info.param.name); });

// A value the form can set stays a line: program on another pager sets it.
TEST(ShowThenProgram, SettableValuesStayLinesThatSetAnotherPager) {
    Words image = written_image();
    put_pair(image, word::addressA, pack_address(5));
    put_pair(image, word::addressA + 2, pack_address(4321));
    const std::string text = format_shown_profile(*profile_from_image(image));
    Profile read;
    std::string error;
    ASSERT_TRUE(parse_profile(text, "p", read, error)) << error;
    // Values are indexed from 1 in the order of the form, so 1 is address_a and 2 is address_b.
    EXPECT_FALSE(read.values[1]) << "an address the form cannot hold is no key";
    EXPECT_EQ(read.values[2], "4321");
    // The base is now a fresh image, not the one shown. Address B arrives as 4321, while A keeps
    // this pager's own 0 and does not become 5.
    const Words other = image_from_profile(written_image(), true, read);
    EXPECT_EQ(unpack_address(other[word::addressA + 2], other[word::addressA + 3]), 4321u);
    EXPECT_EQ(unpack_address(other[word::addressA], other[word::addressA + 1]), 0u);
}

// JSON carries the greeting for reading, without its padding, whereas the text form spells out
// each NUL as \x00 so that nothing is lost.
TEST(ShowJson, DropsThePaddingOfNulsAsOfBlanks) {
    for (const std::string& padded : {pad("HELLO", '\0'), pad("HELLO \0 \0", '\0')}) {
        Words image = written_image();
        put_greeting(image, padded);
        const auto j = nlohmann::json::parse(profile_json(*profile_from_image(image)));
        EXPECT_EQ(j["greeting"], "HELLO");
    }
    Words image = written_image();
    // The length is given because a string built from a bare literal would end at the leading NUL
    // and be empty.
    put_greeting(image, pad(std::string("\0HI", 3), '\0'));
    const auto j = nlohmann::json::parse(profile_json(*profile_from_image(image)));
    EXPECT_EQ(j["greeting"], " HI") << "a leading NUL shows as a blank";
}

} // namespace
} // namespace pager
