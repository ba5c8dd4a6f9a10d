// diff's settings and dump's layout: images made from profiles as program
// makes them, compared field by field, and the words laid out in hex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diff_dump.h"
#include "control/control.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"

namespace pager::test {
namespace {

Profile profile(const std::string& text) {
    Profile p;
    std::string e;
    EXPECT_TRUE(parse_profile(text, "test.profile", p, e)) << e;
    return p;
}

// The image program writes of the profile, with each --set over it, onto a
// blank pager (--force).
Words image_of(const std::string& text, const std::vector<std::string>& sets = {}) {
    Profile p = profile(text);
    std::string e;
    for (const std::string& s : sets)
        EXPECT_TRUE(set_profile_value(s, p, e)) << e;
    Words blank;
    blank.fill(0xFFFF);
    return image_from_profile(blank, false, p);
}

std::vector<std::string> lines(const SettingDifferences& d) {
    std::vector<std::string> out;
    for (const SettingDifference& s : d)
        out.push_back(s.key + ": " + s.left + " | " + s.right);
    return out;
}

class DiffDump : public ::testing::Test {
  protected:
    void SetUp() override { reset_all(); }
};

TEST_F(DiffDump, SettingsThatDifferBetweenTwoImages) {
    const std::string base = "address_a = 1234567\nlanguage = Spanish\ngreeting = HELLO\n";
    struct Case {
        const char* name;
        std::vector<std::string> right; // --set over `base`
        std::vector<std::string> want;
    } cases[] = {
        {"same", {}, {}},
        {"language", {"language=English"}, {"language: Spanish | English"}},
        // In the form's order, whatever the profile's; each value as a profile line writes it.
        {"several",
         {"lockout=30 Seconds", "address_a=1234575"},
         {"address_a: 1234567 | 1234575", "lockout: Disable | 30 Seconds"}},
        {"greeting with leading blanks", {"greeting=\"  HI\""}, {"greeting: HELLO | \"  HI\""}},
    };
    for (const Case& c : cases) {
        const Words a = image_of(base);
        const Words b = image_of(base, c.right);
        EXPECT_EQ(lines(setting_differences(a, b)), c.want) << c.name;
        // Side by side: the same differences the other way round.
        std::vector<std::string> swapped;
        for (const SettingDifference& s : setting_differences(b, a))
            swapped.push_back(s.key + ": " + s.right + " | " + s.left);
        EXPECT_EQ(swapped, c.want) << c.name << ", swapped";
    }
}

TEST_F(DiffDump, AnImageWithoutSettingsHasNoneToCompare) {
    Words blank;
    blank.fill(0xFFFF);
    EXPECT_TRUE(setting_differences(blank, image_of("language = English\n")).empty());
}

TEST_F(DiffDump, ACodeWithoutANameIsShownAsItsCode) {
    Words a = image_of("language = English\n");
    Words b = a;
    a[8] = (a[8] & ~0x7000u) | 0x6000u; // language code 6: no name on the form
    EXPECT_EQ(lines(setting_differences(a, b)),
              std::vector<std::string>{"language: code 6 | English"});
}

TEST_F(DiffDump, AProfileIsComparedOnlyInTheFieldsItNames) {
    const auto held = profile_from_image(image_of("language = Spanish\ngreeting = HELLO\n"));
    ASSERT_TRUE(held);
    // The greeting differs in the image but the profile leaves it out.
    EXPECT_TRUE(profile_differences(*held, profile("language = Spanish\n")).empty());
    EXPECT_EQ(lines(profile_differences(profile("language = English\nota = Enable\n"), *held)),
              (std::vector<std::string>{"language: English | Spanish", "ota: Enable | Disable"}));
    // Two profiles: only what both name.
    EXPECT_TRUE(
        profile_differences(profile("language = English\n"), profile("ota = Enable\n")).empty());
}

TEST_F(DiffDump, DumpLaysOutEightWordsALineAndTheGreetingBeside) {
    Words w{};
    for (std::size_t n = 0; n < w.size(); ++n)
        w[n] = std::uint32_t(n * 0x0101);
    // "HE", then a control code and a byte above ASCII, then blanks.
    const std::uint32_t greeting[] = {0x4548, 0x4C01, 0x4FA0, 0x2020,
                                      0x2020, 0x2020, 0x2020, 0x7E20};
    for (int k = 0; k < word::greeting_words; ++k)
        w[std::size_t(word::greeting + k)] = greeting[k];
    const std::string text = dump_text(w);
    std::vector<std::string> rows;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(text.substr(at, nl - at));
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], "000: 0000 0101 0202 0303 0404 0505 0606 0707");
    EXPECT_EQ(rows[1], "008: 0808 0909 0A0A 0B0B 0C0C 0D0D 0E0E 0F0F");
    EXPECT_EQ(rows[28], "224: 4548 4C01 4FA0 2020 2020 2020 2020 7E20  |HE.L.O         ~|");
    EXPECT_EQ(rows[31], "248: F8F8 F9F9 FAFA FBFB FCFC FDFD FEFE FFFF");
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (r != 28) {
            EXPECT_EQ(rows[r].size(), 44u) << "only the greeting's line has more: " << r;
        }
}

} // namespace
} // namespace pager::test
