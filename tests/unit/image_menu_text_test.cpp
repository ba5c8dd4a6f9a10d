// The pager's menu texts: the words each table puts into the memory's menu
// block, checked against words worked out by hand from the rows' characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "image/image.h"
#include "image/menu_text.h"
#include "image/settings.h"
#include "image_expected.h"

namespace pager {
namespace {

using test::hex;

// One row of a language's menu table and the eight words it must become. Sixteen characters fill
// eight words, the even character in the low byte, so 0x4553 holds 'S' then 'E'. Row r starts at
// word 19 + 8 * r, which puts row 3 at 43 and row 19 at 171.
struct RowCase {
    const char* name;
    std::uint8_t language;
    int first_word;
    std::vector<std::uint16_t> words;
};

// A NUL inside a row is stored as it stands, not turned into a space: Spanish row 18 has them in
// characters 10 and 11 (0x0000), Portuguese row 18 in character 12 (0x2000).
const RowCase row_cases[] = {
    {"English row 0", 0, 19, {0x2020, 0x2020, 0x4553, 0x2054, 0x4C41, 0x5245, 0x2054, 0x2020}},
    {"English row 19", 0, 171, {0x2020, 0x4D20, 0x4D45, 0x524F, 0x2059, 0x5546, 0x4C4C, 0x2020}},
    {"Cyrillic row 3", 1, 43, {0x7977, 0x6C6B, 0x7E60, 0x7469, 0x2078, 0x2020, 0x2020, 0x2020}},
    {"Cyrillic row 16", 1, 147, {0x7977, 0x6C6B, 0x7E60, 0x7469, 0x2078, 0x203F, 0x2020, 0x2020}},
    {"Cyrillic row 19", 1, 171, {0x2020, 0x4D20, 0x4D45, 0x524F, 0x2059, 0x5546, 0x4C4C, 0x2020}},
    {"Linguist row 1", 2, 27, {0x436C, 0x4154, 0x4F48, 0x6842, 0x7454, 0x4220, 0x4550, 0x774D}},
    {"Spanish row 8", 3, 83, {0x2020, 0x6020, 0x5250, 0x544F, 0x4745, 0x5245, 0x203F, 0x2020}},
    {"Spanish row 10", 3, 99, {0x6020, 0x4544, 0x5053, 0x4F52, 0x4554, 0x4547, 0x3F52, 0x2020}},
    {"Spanish row 18", 3, 163, {0x5320, 0x4C4F, 0x204F, 0x4F54, 0x4F4E, 0x0000, 0x2020, 0x2020}},
    {"Spanish row 19", 3, 171, {0x2020, 0x5420, 0x4E4F, 0x2045, 0x4E4F, 0x594C, 0x2020, 0x2020}},
    {"Portuguese row 6", 4, 67, {0x4E45, 0x5254, 0x4345, 0x4D55, 0x5250, 0x4D49, 0x4E45, 0x4F54}},
    {"Portuguese row 18", 4, 163, {0x5420, 0x4D4F, 0x5320, 0x4D4F, 0x4E45, 0x4554, 0x2000, 0x2020}},
    {"Portuguese row 19", 4, 171, {0x2020, 0x5420, 0x4E4F, 0x2045, 0x4E4F, 0x594C, 0x2020, 0x2020}},
};

class MenuBlock : public ::testing::Test {
  protected:
    // The language and the image are globals, so each test must start from reset values.
    void SetUp() override { reset_all(); }
};

TEST_F(MenuBlock, RowsFillTheirWords) {
    for (const RowCase& c : row_cases) {
        SCOPED_TRACE(c.name);
        code.language = c.language;
        // Builds the block from code.language, so the language has to be set first.
        fill_image();
        for (std::size_t k = 0; k < c.words.size(); ++k)
            EXPECT_EQ(hex(eeprom[std::size_t(c.first_word) + k]), hex(c.words[k]))
                << "word " << c.first_word + k;
    }
}

// The two rows behind the twenty the pager takes, and the NUL rows of the
// four other tables, never reach the memory.
TEST_F(MenuBlock, SpareRowsHoldFivesSixesAndNul) {
    // The table type is left open because row counts may differ; nul_rows keeps rows 22 and 23
    // from being indexed in the English table.
    auto check = [](const auto& table, const char* name, bool nul_rows) {
        SCOPED_TRACE(name);
        for (std::size_t c = 0; c < 16; ++c) {
            EXPECT_EQ(table[20][c], std::uint32_t('5'));
            EXPECT_EQ(table[21][c], std::uint32_t('6'));
            if (nul_rows) {
                EXPECT_EQ(table[22][c], 0u);
                EXPECT_EQ(table[23][c], 0u);
            }
        }
        // Cells stay within seven bits, so two of them share a word without overlapping.
        for (const MenuRow& row : table)
            for (std::uint32_t cell : row)
                EXPECT_LT(cell, 0x80u);
    };
    check(code.message, "English", false);
    check(CyriMessage, "Cyrillic", true);
    check(LingMessage, "Linguist", true);
    check(SpanMessage, "Spanish", true);
    check(PortMessage, "Portuguese", true);
}

TEST_F(MenuBlock, SwitchingLanguageReplacesTheWholeBlock) {
    for (std::uint8_t lang = 0; lang <= 4; ++lang) {
        SCOPED_TRACE(int(lang));
        // Refilled for each language, so text from the previous one can't hide a word left
        // unwritten. No row can produce 0xDEAD, as its bytes are above 0x7F.
        for (int n = 19; n <= 178; ++n)
            eeprom[std::size_t(n)] = 0xDEAD;
        // Word 179 is where row 20 would land (19 + 8 * 20), so a copy running one row too far
        // would overwrite it.
        eeprom[179] = 0xBEEF;
        code.language = lang;
        fill_image();
        for (int n = 19; n <= 178; ++n) {
            EXPECT_NE(eeprom[std::size_t(n)], 0xDEADu) << n;
            EXPECT_NE(eeprom[std::size_t(n)], 0x3535u) << n; // row 20 never sent
        }
        EXPECT_EQ(eeprom[179], 0xBEEFu);
    }
}

// Codes 5 to 7 can come in with a read, since the pager may hold a language that has no table
// here; its texts must then survive a write.
TEST_F(MenuBlock, LanguageWithoutNameKeepsTheMemorysOwnTexts) {
    for (std::uint8_t lang = 5; lang <= 7; ++lang) {
        SCOPED_TRACE(int(lang));
        // A different value in each word also exposes words that were moved, not just overwritten.
        for (int n = 19; n <= 178; ++n)
            eeprom[std::size_t(n)] = 0x4000u + std::uint32_t(n);
        code.language = lang;
        fill_image();
        for (int n = 19; n <= 178; ++n)
            EXPECT_EQ(eeprom[std::size_t(n)], 0x4000u + std::uint32_t(n)) << n;
    }
}

} // namespace
} // namespace pager
