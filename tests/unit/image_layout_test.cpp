// Packing rules of the pager's memory image, as tables in both directions,
// and the image a write builds from the settings record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "image_expected.h"
#include "link/link.h"
#include "ui/ui.h"

namespace pager {
namespace {

using test::hex;

struct PairCase {
    std::uint32_t address;
    std::uint16_t hi, lo;     // addresses A to D
    std::uint16_t e_hi, e_lo; // address E
    std::uint32_t e_back;     // address E as read back
};

const PairCase pair_cases[] = {
    {0, 0x0000, 0x0000, 0x0000, 0x0000, 0},
    {1, 0x0000, 0x0100, 0x0000, 0x0000, 0},
    {5, 0x0000, 0x0500, 0x0000, 0x0000, 0},
    {7, 0x0000, 0x0700, 0x0000, 0x0000, 0},
    {8, 0x8000, 0x0800, 0x8000, 0x0800, 8},
    {255, 0x8000, 0xFF00, 0x8000, 0xFF00, 255},
    {256, 0x8001, 0x0000, 0x8001, 0x0000, 256},
    {1234567, 0x92D6, 0x8700, 0x92D6, 0x8700, 1234567},
    {2097151, 0x9FFF, 0xFF00, 0x9FFF, 0xFF00, 2097151},
    // Beyond the form's range, as a read can bring it in.
    {8388607, 0xFFFF, 0xFF00, 0xFFFF, 0xFF00, 8388607},
};

TEST(AddressPair, PacksAndReadsBackEveryEdgeAddress) {
    for (const PairCase& c : pair_cases) {
        SCOPED_TRACE("address " + std::to_string(c.address));
        AddressPair p = pack_address(c.address);
        EXPECT_EQ(hex(p.hi), hex(c.hi));
        EXPECT_EQ(hex(p.lo), hex(c.lo));
        EXPECT_EQ(unpack_address(p.hi, p.lo), c.address);

        AddressPair e = pack_group_address(c.address);
        EXPECT_EQ(hex(e.hi), hex(c.e_hi));
        EXPECT_EQ(hex(e.lo), hex(c.e_lo));
        EXPECT_EQ(unpack_address(e.hi, e.lo), c.e_back);
    }
}

struct UnpackCase {
    std::uint32_t hi, lo, address;
};

TEST(AddressPair, ReadBackIgnoresTheEnableFlagAndTheLowByte) {
    const UnpackCase cases[] = {
        {0x7FFF, 0xFF00, 8388607}, // no flag, 23 bits
        {0x0012, 0x3400, 0x1234},  // flag clear, address still taken
        {0x8012, 0x3400, 0x1234},
        {0x8000, 0x08FF, 8},       // low byte of the second word is not address
        {0xFFFF, 0xFFFF, 8388607}, // a blank memory
        {0x0000, 0x0000, 0},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(hex(c.hi) + " " + hex(c.lo));
        EXPECT_EQ(unpack_address(c.hi, c.lo), c.address);
    }
}

TEST(StoredSwapped, ExchangesTheBytesAndDropsBitsAbove15) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0x3D94, 0x943D}, {0x084B, 0x4B08},  {0xE180, 0x80E1}, {0x0280, 0x8002},
        {0x0180, 0x8001}, {0x11C4D, 0x4D1C}, {0x0000, 0x0000}, {0x12345678, 0x7856},
    };
    for (auto [v, w] : cases)
        EXPECT_EQ(hex(swapped(v)), hex(w)) << hex(v);
}

struct LockoutCase {
    std::uint32_t n, count;
    std::uint16_t word13;
};

TEST(LockoutWord, CarriesCounterBits16To19AndTheCount) {
    const LockoutCase cases[] = {
        {0x11C4D, 0, 0x0100},   {0x11C4D, 54, 0x0136},
        {0x11C4D, 104, 0x0168}, {0x0FFFF, 0, 0x0000}, // the low 16 bits go to word 14 only
        {0xF0000, 0, 0x0F00},   {0xFFFFF, 0xFF, 0x0FFF},
        {0xF00000, 0, 0x0000}, // a counter wider than 20 bits loses the rest
    };
    for (const LockoutCase& c : cases)
        EXPECT_EQ(hex(lockout_word(c.n, c.count)), hex(c.word13)) << hex(c.n);
}

TEST(Counters, FollowTheChannelFrequency) {
    EXPECT_EQ(n_counter_for(931162.5f), 72781u);
    EXPECT_EQ(r_counter_for(931162.5f), 640u);
    EXPECT_EQ(n_counter_for(899999.0f), 70287u); // truncated, not rounded
    EXPECT_EQ(r_counter_for(899999.0f), 384u);
    EXPECT_EQ(n_counter_for(900000.0f), 70288u);
    EXPECT_EQ(r_counter_for(900000.0f), 640u);
}

TEST(TextPacking, EvenCharacterInTheLowByte) {
    Words img{};
    const std::string text = "    SET ALERT   ";
    std::array<MenuRow, 20> rows{};
    for (std::size_t c = 0; c < 16; ++c)
        rows[0][c] = std::uint8_t(text[c]);
    put_menu_block(img, rows.data());
    const std::uint16_t expected[8] = {0x2020, 0x2020, 0x4553, 0x2054,
                                       0x4C41, 0x5245, 0x2054, 0x2020};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(hex(img[std::size_t(19 + k)]), hex(expected[k])) << k;
}

class FillImage : public ::testing::Test {
  protected:
    void SetUp() override { reset_all(); }
};

// The whole-memory write puts the greeting into the image; an accepted read
// takes it back. Any code goes both ways, NUL and 0xFF included.
TEST_F(FillImage, GreetingBlockSixteenCodesBothWays) {
    eeprom[223] = 0x1111;
    eeprom[233] = 0x2222;
    const std::array<std::uint8_t, 16> text{'A', 'B', 0, 0xFF, 7, 13, 'x', 'y',
                                            ' ', ' ', 1, 2,    3, 4,  'Y', 'Z'};
    welcome = text;
    lptdata = 0x378; // nothing on the bus: the transfer runs blind
    lptstat = 0x379;
    eepwr();
    EXPECT_EQ(hex(eeprom[224]), "0x4241");
    EXPECT_EQ(hex(eeprom[225]), "0xFF00");
    EXPECT_EQ(hex(eeprom[231]), "0x5A59");
    EXPECT_EQ(hex(eeprom[232]), "0x5AA5");
    EXPECT_EQ(eeprom[223], 0x1111u); // neighbours untouched
    EXPECT_EQ(eeprom[233], 0x2222u);
    welcome.fill(' ');
    take_greeting();
    EXPECT_EQ(welcome, text);
}

TEST_F(FillImage, DefaultsGiveTheDocumentedWords) {
    fill_image();
    test::Words expected = test::default_written_image(std::uint16_t(PassWord));
    // The greeting block and the second marker come with the transfer itself.
    for (int k = 224; k <= 232; ++k)
        expected[std::size_t(k)] = 0;
    for (std::size_t n = 0; n < hw::words; ++n)
        EXPECT_EQ(hex(eeprom[n]), hex(expected[n])) << "word " << n;
    EXPECT_EQ(N_Counter, 72781u);
    EXPECT_EQ(R_Counter, 640u);
}

TEST_F(FillImage, SettingsLandInTheirWords) {
    code.addressA = 8;
    code.addressB = 255;
    code.addressC = 5; // A to D are packed even below 8
    code.addressD = 2097151;
    addressE = 7; // E below 8 is not stored at all
    eepary[8] = 0xC0FA;
    eepary[9] = 0x1234;
    ReAlert_Count = 104;
    Alpha_call = 2;
    Alert_time = 0;
    ota = 1;
    PassWord = 0xBEEF;
    fill_image();
    const std::pair<int, std::uint32_t> words[] = {
        {0, 0x8000}, {1, 0x0800}, {2, 0x8000},   {3, 0xFF00},   {4, 0x0000},  {5, 0x0500},
        {6, 0x9FFF}, {7, 0xFF00}, {8, 0xC0FA},   {9, 0x1234},   {13, 0x0168}, {16, 0xEFBE},
        {233, 0},    {234, 0},    {235, 0x0200}, {236, 0x0200},
    };
    for (auto [n, w] : words)
        EXPECT_EQ(hex(eeprom[std::size_t(n)]), hex(w)) << "word " << n;
    EXPECT_EQ(eepary[1], 8u);
    EXPECT_EQ(eepary[4], 2097151u);

    addressE = 8;
    fill_image();
    EXPECT_EQ(hex(eeprom[233]), "0x8000");
    EXPECT_EQ(hex(eeprom[234]), "0x0800");
}

TEST_F(FillImage, LeavesTheWordsItDoesNotOwnAndOnlyBit9OfWord236) {
    for (std::size_t n = 0; n < hw::words; ++n)
        eeprom[n] = 0xA000 + n;
    eeprom[236] = 0xFFFF;
    ota = 0;
    fill_image();
    for (int n = 179; n <= 232; ++n)
        EXPECT_EQ(eeprom[std::size_t(n)], 0xA000u + n) << n;
    for (int n = 237; n <= 255; ++n)
        EXPECT_EQ(eeprom[std::size_t(n)], 0xA000u + n) << n;
    EXPECT_EQ(hex(eeprom[236]), "0xFDFF");
    ota = 1;
    eeprom[236] = 0x1000;
    fill_image();
    EXPECT_EQ(hex(eeprom[236]), "0x1200");
}

TEST_F(FillImage, TwoWritesInARowBuildTheSameImage) {
    code.addressB = 1234567;
    ReAlert_Count = 54;
    fill_image();
    const Words first = eeprom;
    fill_image();
    EXPECT_EQ(eeprom, first);
}

TEST_F(FillImage, ReadThenWriteGivesBackWhatWasRead) {
    // A memory with values the form could not produce.
    test::Words mem = test::default_written_image();
    mem[0] = 0x7FFF;
    mem[1] = 0xFF00; // address A 8388607, flag clear
    mem[2] = 0x8001;
    mem[3] = 0x0000; // B 256
    mem[8] = 0x6F3F; // language bits 6, baud 0x30, every kept bit set
    mem[9] = 0x5555;
    mem[13] = 0x0168; // 60 s lockout
    mem[233] = 0x92D6;
    mem[234] = 0x8700;
    mem[235] = 0x030F; // call type 3, unread alert 15
    mem[236] = 0xA9CD; // OTA bit clear, others mixed
    for (int n = 19; n <= 178; ++n)
        mem[std::size_t(n)] = 0x4100u + std::uint32_t(n);
    for (std::size_t n = 0; n < hw::words; ++n)
        eeprom[n] = mem[n];

    take_addresses();
    take_settings();
    EXPECT_EQ(code.addressA, 8388607u);
    EXPECT_EQ(code.addressB, 256u);
    EXPECT_EQ(addressE, 1234567u);
    EXPECT_EQ(code.language, 6);
    EXPECT_EQ(Date_Format, 0u);
    EXPECT_EQ(ReAlert_Time, 1u);
    EXPECT_EQ(ReAlert_Count, 104u);
    EXPECT_EQ(Re1Alert_Count, 104u);
    EXPECT_EQ(Alpha_call, 3);
    EXPECT_EQ(Alert_time, 15);
    EXPECT_EQ(ota, 0);
    EXPECT_EQ(eepary[9], 0x5555u);

    fill_image();
    mem[0] = 0xFFFF; // the enable flag comes back on for an address above 7
    for (std::size_t n = 0; n < hw::words; ++n)
        EXPECT_EQ(hex(eeprom[n]), hex(mem[n])) << "word " << n;
}

TEST_F(FillImage, DateAndLockoutBitsReadBothWays) {
    eeprom[8] = 0x0000;
    eeprom[13] = 0x01FF;
    take_settings();
    EXPECT_EQ(Date_Format, 1u);
    EXPECT_EQ(ReAlert_Time, 0u);
    EXPECT_EQ(ReAlert_Count, 0xFFu);
    EXPECT_EQ(code.language, 0);
}

} // namespace
} // namespace pager
