// Profiles: every field's value as the form shows it, parsed back to the same
// settings; every bad line one line naming file, line and key; JSON through
// the library; and a profile applied to the record as the form's keys would
// leave it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "control/control.h"
#include "image/profile.h"
#include "image/settings.h"

namespace pager {
namespace {

// The settings are globals shared by all tests, so each test starts from a reset and does not
// depend on the order of the run.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_all(); }
};

std::string format_of_record() {
    return format_profile(profile_of_settings());
}

TEST_F(ProfileTest, DefaultsPrintAsTheFormShowsThem) {
    // Compares the whole text, which also fixes the order of the fields. An empty greeting still
    // leaves the blank after the equals sign.
    EXPECT_EQ(format_of_record(), "address_a = 0\n"
                                  "address_b = 0\n"
                                  "address_c = 0\n"
                                  "address_d = 0\n"
                                  "address_e = 0\n"
                                  "baud_rate = 1200\n"
                                  "antenna_set = 0\n"
                                  "polarity = Positive\n"
                                  "language = English\n"
                                  "date_format = MM-DD-YY\n"
                                  "lockout = Disable\n"
                                  "call_type = Alphanumeric\n"
                                  "unread_alert = Enable\n"
                                  "ota = Disable\n"
                                  "greeting = \n");
}

// Each value set through the profile prints back as given, and sets the
// record as the Space key, address entry and greeting entry would.
struct ValueCase {
    // The line must be spelled exactly as the profile prints it, because the same text is searched
    // for in the output.
    const char* name;
    const char* line;
    std::function<void()> check;
};

class ProfileValue : public ::testing::TestWithParam<ValueCase> {
  protected:
    void SetUp() override { reset_all(); }
};

// Goes round once: parse the line, apply it to the settings, check the settings, then print them.
// The check runs before the printing, so it can also prepare state that the printing needs, as
// lockout_30 does.
TEST_P(ProfileValue, SetsTheRecordAndPrintsBack) {
    const ValueCase& c = GetParam();
    Profile p;
    std::string error;
    ASSERT_TRUE(parse_profile(c.line, "p", p, error)) << error;
    apply_profile(p);
    c.check();
    const std::string printed = format_of_record();
    std::string wanted = c.line;
    // The line's newline is part of the search, so a value that merely begins the same way does
    // not pass.
    EXPECT_NE(printed.find(wanted), std::string::npos) << printed;
}

// The checks look at the globals directly, since several settings are kept in two places, a bit
// field in eepary[8] and a variable of their own, and applying must keep both in step. Greetings
// are stored filled with blanks to 16 characters.
std::vector<ValueCase> value_cases() {
    return {
        {"address_a", "address_a = 1234567\n", [] { EXPECT_EQ(code.addressA, 1234567u); }},
        {"address_e_highest", "address_e = 2097151\n", [] { EXPECT_EQ(addressE, 2097151u); }},
        {"baud_512", "baud_rate = 512\n",
         [] {
             // The code has the same value in both places here: 512 is 0x20 in the word's baud
             // bits and in code.baud_rate, with no shift.
             EXPECT_EQ(eepary[8] & spf::baud, 0x20u);
             EXPECT_EQ(code.baud_rate, 0x20);
         }},
        {"baud_2400", "baud_rate = 2400\n", [] { EXPECT_EQ(eepary[8] & spf::baud, 0x10u); }},
        {"antenna_1", "antenna_set = 1\n",
         [] {
             // The antenna choice is also kept in the lowest bit of code.beep_tone.
             EXPECT_EQ(eepary[8] & spf::antenna, spf::antenna);
             EXPECT_EQ(code.beep_tone & 1, 1);
         }},
        {"negative", "polarity = Negative\n",
         [] {
             EXPECT_EQ(eepary[8] & spf::polarity, spf::polarity);
             EXPECT_EQ(code.polarity, 0x80);
         }},
        {"spanish", "language = Spanish\n",
         [] {
             // The word holds the language code shifted up by 12 bits, so Spanish, code 3, is
             // 0x3000 there and plain 3 in code.language.
             EXPECT_EQ(eepary[8] & spf::language, 0x3000u);
             EXPECT_EQ(code.language, 3);
         }},
        {"portuguess", "language = Portuguess\n", [] { EXPECT_EQ(code.language, 4); }},
        {"day_first", "date_format = DD-MM-YY\n",
         [] {
             // The two run opposite ways: day first is 1 in Date_Format but a cleared bit in the
             // word.
             EXPECT_EQ(Date_Format, 1u);
             EXPECT_EQ(eepary[8] & spf::date_month_first, 0u);
         }},
        {"lockout_30", "lockout = 30 Seconds\n",
         [] {
             // 30 Seconds is stored as a count of 54 together with the lockout bit.
             EXPECT_EQ(ReAlert_Count, 54u);
             EXPECT_EQ(eepary[8] & spf::lockout, spf::lockout);
             // The display tells 30 from 60 by the count a read found.
             Re1Alert_Count = ReAlert_Count;
         }},
        {"call_type_numeric", "call_type = 1,5 address numeric\n",
         [] { EXPECT_EQ(Alpha_call, 1); }},
        {"unread_alert_off", "unread_alert = Disable\n", [] { EXPECT_EQ(Alert_time, 0); }},
        {"ota_on", "ota = Enable\n", [] { EXPECT_EQ(ota, 1); }},
        {"greeting", "greeting = HELLO\n",
         [] { EXPECT_EQ(std::string(welcome.begin(), welcome.end()), "HELLO           "); }},
        {"greeting_leading_blanks", "greeting = \"  HI \\\"X\\\"\"\n",
         [] { EXPECT_EQ(std::string(welcome.begin(), welcome.end()), "  HI \"X\"        "); }},
        {"greeting_sixteen", "greeting = ABCDEFGHIJKLMNOP\n",
         [] { EXPECT_EQ(std::string(welcome.begin(), welcome.end()), "ABCDEFGHIJKLMNOP"); }},
    };
}

INSTANTIATE_TEST_SUITE_P(Keys, ProfileValue, ::testing::ValuesIn(value_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The parser stores the form's own spelling, not the one typed, so later comparisons and printing
// need only one form of each value.
TEST_F(ProfileTest, ValuesAreTakenWithoutRegardToCaseAndTheSpaceKeysSpelling) {
    Profile p;
    std::string error;
    ASSERT_TRUE(parse_profile("language = portuguese\nlockout = 60 SECONDS\n", "p", p, error))
        << error;
    EXPECT_EQ(p.values[9], "Portuguess");
    EXPECT_EQ(p.values[11], "60 Seconds");
}

TEST_F(ProfileTest, AByteOrderMarkCommentsBlankLinesAndCarriageReturnsAreIgnored) {
    Profile p;
    std::string error;
    // As a Windows editor saves it: a byte-order mark first, CR LF line ends.
    ASSERT_TRUE(parse_profile("\xEF\xBB\xBF# site 7\r\n\r\n  address_b=8  \r\n", "p", p, error))
        << error;
    // Blanks around the line are trimmed and none are needed around the equals sign.
    EXPECT_EQ(p.values[2], "8");
    // Fields count from 1, and a key that was not given stays without a value, which is how
    // applying knows to leave that setting alone.
    for (int f = 1; f <= profile_fields; ++f)
        if (f != 2) {
            EXPECT_FALSE(p.values[std::size_t(f)]) << f;
        }
}

// The text is a std::string and not a character pointer, so that a case can hold a NUL byte.
struct BadLine {
    const char* name;
    std::string text;
    std::string expected; // the error must contain this
};

class ProfileBadLine : public ::testing::TestWithParam<BadLine> {};

// Messages quote the user's text, so control bytes in it must come out escaped: a raw newline
// would break the one-line form, and a raw escape byte would reach the terminal.
TEST_P(ProfileBadLine, IsOneLineNamingFileLineAndKey) {
    Profile p;
    std::string error;
    EXPECT_FALSE(parse_profile(GetParam().text, "site.profile", p, error));
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find('\033'), std::string::npos) << error;
}

// The limits are tested just past the edge: 7 is the last of the refused addresses 1 to 7, 2097152
// is one above the highest, and 17 characters is one too many. Blank lines count in line numbers.
// Greeting positions count bytes, so the two-byte accented letter after caf is reported as
// character 4, \xC3. The NUL case gives its length, 15, to keep the bytes from the NUL on.
std::vector<BadLine> bad_lines() {
    return {
        {"unknown_key", "address_a = 8\nlangauge = English\n",
         "site.profile:2: unknown key 'langauge'"},
        {"twice", "ota = Enable\n\nota = Disable\n",
         "site.profile:3: ota: given twice (first on line 1)"},
        {"no_equals", "address_a 8\n", "site.profile:1: 'address_a 8' is not a key = value line"},
        {"address_1_to_7", "address_c = 7\n",
         "site.profile:1: address_c: '7' is not an address the form can hold; use 0"},
        {"address_too_high", "address_a = 2097152\n", "address_a: '2097152' is not an address"},
        {"address_not_digits", "address_a = 0x10\n", "address_a: '0x10'"},
        {"address_negative", "address_d = -8\n", "address_d: '-8'"},
        {"language_no_name", "language = Klingon\n",
         "site.profile:1: language: 'Klingon' is not a value the form shows here; use English, "
         "Cyrillic, Linguist, Spanish or Portuguess"},
        {"language_code", "language = 5\n", "language: '5'"},
        {"baud_unknown", "baud_rate = 9600\n", "baud_rate: '9600'"},
        {"lockout_unknown", "lockout = 45 Seconds\n", "lockout: '45 Seconds'"},
        {"greeting_too_long", "greeting = ABCDEFGHIJKLMNOPQ\n",
         "site.profile:1: greeting: 'ABCDEFGHIJKLMNOPQ' has 17 characters; the form holds 16"},
        {"greeting_control", "greeting = \"A\\x07B\"\n",
         "greeting: character 2 (\\x07) cannot be entered on the form"},
        {"greeting_high_byte", "greeting = caf\xc3\xa9\n",
         "greeting: character 4 (\\xC3) cannot be entered on the form"},
        {"greeting_open_quote", "greeting = \"HELLO\n", "greeting: the value opens a quote"},
        {"greeting_bad_escape", "greeting = \"A\\qB\"\n", "greeting: unknown escape"},
        {"greeting_after_quote", "greeting = \"AB\"junk\n",
         "site.profile:1: greeting: text after the closing quote"},
        {"greeting_escaped_quote_open", "greeting = \"A\\\"B\n",
         "greeting: the value opens a quote"},
        {"bom_not_at_start", "ota = Enable\n\xEF\xBB\xBFota = Disable\n",
         "site.profile:2: unknown key"},
        {"escape_in_key", "\033[2J = 1\n", "unknown key '\\x1B[2J'"},
        {"nul_byte", std::string("address_a = 8\0\n", 15), "site.profile:1: a NUL byte"},
    };
}

INSTANTIATE_TEST_SUITE_P(Lines, ProfileBadLine, ::testing::ValuesIn(bad_lines()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every bad line of a file in one pass, in the file's order, each as the
// first-error form of the parser says it; the good lines between them do not
// hide the later ones, and nothing of a refused file is taken.
TEST_F(ProfileTest, EveryBadLineIsReportedInOnePass) {
    // The greeting line is built with its length of 15, because a bare literal would end at the
    // NUL and lose its newline, joining it to the baud_rate line and shifting the count of errors.
    const std::string text = std::string("address_a = 8\n"
                                         "langauge = English\n"
                                         "ota = Enable\n"
                                         "lockout 30 Seconds\n"
                                         "\n"
                                         "ota = Disable\n") +
                             std::string("greeting = A\0B\n", 15) + "baud_rate = 9600\n";
    Profile p;
    // Set beforehand to a value other than the 8 on the good first line, so that a partly taken
    // file would show.
    p.values[1] = "16";
    std::vector<std::string> errors;
    EXPECT_FALSE(parse_profile(text, "site.profile", p, errors));
    // Must stop the test on a mismatch, since the loop below indexes starts by the number of
    // errors.
    ASSERT_EQ(errors.size(), 5u);
    const char* starts[] = {"site.profile:2: unknown key 'langauge'",
                            "site.profile:4: 'lockout 30 Seconds' is not a key = value line",
                            "site.profile:6: ota: given twice (first on line 3)",
                            "site.profile:7: a NUL byte", "site.profile:8: baud_rate: '9600'"};
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i].rfind(starts[i], 0), 0u) << errors[i];
    std::string first;
    // The overload with a single string reports the first error of the same list.
    EXPECT_FALSE(parse_profile(text, "site.profile", p, first));
    EXPECT_EQ(first, errors[0]);
    EXPECT_EQ(p.values[1], "16"); // the refused file left the profile as it was
    // The vector still holds the five errors from before, so a successful parse has to clear it.
    EXPECT_TRUE(parse_profile("address_a = 8\n", "site.profile", p, errors));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ProfileTest, SetOverridesTheProfileAndIsCheckedTheSameWay) {
    Profile p;
    std::string error;
    ASSERT_TRUE(parse_profile("address_a = 8\n", "p", p, error));
    // A key already in the profile is replaced here, not refused as given twice as it would be
    // within one file.
    ASSERT_TRUE(set_profile_value("address_a=16", p, error)) << error;
    EXPECT_EQ(p.values[1], "16");
    ASSERT_TRUE(set_profile_value("greeting = HI THERE", p, error)) << error;
    // The parsed value is already filled to 16 characters, the form in which the greeting is
    // stored.
    EXPECT_EQ(p.values[15], "HI THERE        ");
    EXPECT_FALSE(set_profile_value("language=Elvish", p, error));
    // With no file or line to name, the message starts with --set and the key.
    EXPECT_NE(error.find("--set language: 'Elvish'"), std::string::npos) << error;
    EXPECT_FALSE(set_profile_value("address_a", p, error));
    EXPECT_NE(error.find("needs KEY=VALUE"), std::string::npos) << error;
}

TEST_F(ProfileTest, ValuesWithoutANameAreLeftOutAndKeptByApply) {
    // Puts codes without a name straight into the settings, since no profile line could set them.
    // The language goes into both the word and code.language, as applying a language would do.
    eepary[8] = (eepary[8] & ~spf::language) | 0x6000; // language 6: no name
    code.language = 6;
    Alpha_call = 3;
    Alert_time = 15;
    const Profile p = profile_of_settings();
    EXPECT_FALSE(p.values[9]);
    EXPECT_FALSE(p.values[12]);
    EXPECT_FALSE(p.values[13]);
    // The second argument is the note printed after each field without a value, as a comment line,
    // so the field is still visible to the reader.
    const std::string text = format_profile(p, "no name on the form");
    EXPECT_NE(text.find("# language: no name on the form\n"), std::string::npos) << text;
    // The printed profile parses, and applying it keeps the codes as they are.
    Profile back;
    std::string error;
    ASSERT_TRUE(parse_profile(text, "p", back, error)) << error;
    // The comment lines gave no values, so applying must skip those three fields and not fall back
    // to a default.
    apply_profile(back);
    EXPECT_EQ(eepary[8] & spf::language, 0x6000u);
    EXPECT_EQ(Alpha_call, 3);
    EXPECT_EQ(Alert_time, 15);
}

// Applying compares what the field shows now with what the profile asks for, and writes only if
// they differ.
TEST_F(ProfileTest, AFieldThatAlreadyShowsTheValueKeepsTheRecord) {
    // A lockout read with a count the form never writes shows "60 Seconds";
    // a profile saying so keeps the count, as the form would without a key.
    ReAlert_Time = 1;
    // Both counts are set because the display goes by Re1Alert_Count, while ReAlert_Count is the
    // one that applying would change.
    Re1Alert_Count = ReAlert_Count = 77;
    eepary[8] |= spf::lockout;
    Profile p;
    std::string error;
    ASSERT_TRUE(parse_profile("lockout = 60 Seconds\n", "p", p, error));
    apply_profile(p);
    EXPECT_EQ(ReAlert_Count, 77u);
    // The same Profile is parsed into again: the new value replaces 60 Seconds, and as the field
    // now shows something else, the count is written as 54.
    ASSERT_TRUE(parse_profile("lockout = 30 Seconds\n", "p", p, error));
    apply_profile(p);
    EXPECT_EQ(ReAlert_Count, 54u);
}

TEST_F(ProfileTest, AGreetingReadFromAPagerPrintsEscapedAndParsesBack) {
    // Thirteen bytes go into the 16 of welcome and the rest keep their reset value. The blanks
    // before the x are kept in the output because they are not at the end.
    const std::string bytes = "A\x01\"\\\xC7       x";
    std::copy(bytes.begin(), bytes.end(), welcome.begin());
    const std::string text = format_of_record();
    EXPECT_NE(text.find("greeting = \"A\\x01\\\"\\\\\\xC7       x\"\n"), std::string::npos) << text;
    // The form could not enter those bytes: program refuses the line.
    Profile p;
    std::string error;
    // format_profile prints such a greeting as a live line, unlike format_shown_profile, which
    // comments it out, so here the parser meets the bytes and stops at the first bad one,
    // character 2.
    EXPECT_FALSE(parse_profile(text, "p", p, error));
    EXPECT_NE(error.find("greeting: character 2 (\\x01)"), std::string::npos) << error;
}

TEST_F(ProfileTest, JsonHoldsTheSameValuesInTheFormsOrder) {
    code.addressA = 1234567;
    // Only the word is changed and code.language is left as reset, so the null below shows that
    // the language is read from the word.
    eepary[8] = (eepary[8] & ~spf::language) | 0x5000; // no name: null
    // The literal is split because B and C are hex digits and would be taken into the escape.
    const std::string g = "\x7F"
                          "BC";
    welcome.fill(' ');
    std::copy(g.begin(), g.end(), welcome.begin());
    // The ordered type keeps the keys as they stand in the text; the plain json type sorts them
    // and would hide the form's order.
    const auto j = nlohmann::ordered_json::parse(profile_json(profile_of_settings()));
    ASSERT_EQ(j.size(), 15u);
    EXPECT_EQ(j.begin().key(), "address_a");
    // Addresses are JSON numbers, while baud_rate is a string like the other values picked from a
    // list.
    EXPECT_EQ(j["address_a"], 1234567);
    EXPECT_TRUE(j["address_a"].is_number());
    EXPECT_EQ(j["baud_rate"], "1200");
    // A field without a name stays in the object as null, so a reader finds all 15 keys in every
    // case.
    EXPECT_TRUE(j["language"].is_null());
    EXPECT_EQ(j["greeting"], "\u2302BC"); // code 127 as the form's glyph
}

} // namespace
} // namespace pager
