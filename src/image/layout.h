// How settings become words of the pager's memory and back: address pairs,
// values stored byte-swapped, the N counter split over two words, two
// characters a word for texts, and the word positions the firmware expects.
#pragma once

#include <array>
#include <cstdint>

#include "hw/hardware.h"
#include "image/image.h"
#include "image/menu_text.h"

namespace pager {

// Word positions in the memory.
namespace word {
constexpr int addressA = 0; // pairs: A 0-1, B 2-3, C 4-5, D 6-7
constexpr int spf = 8;
constexpr int service = 9;
constexpr int marker = 12;
constexpr int lockout = 13; // N counter bits 16-19 and the lockout count
constexpr int n_counter = 14;
constexpr int r_counter = 15;
constexpr int password = 16;
constexpr int lcd0 = 17;
constexpr int lcd1 = 18;
constexpr int menu = 19;      // 20 rows of 16 characters, to 178
constexpr int greeting = 224; // 16 characters, two a word, to 231
constexpr int greeting_words = 8;
constexpr int marker2 = 232;
constexpr int addressE = 233; // pair 233-234
constexpr int call = 235;     // call type high byte, unread alert low byte
constexpr int ota = 236;      // bit 9 only
} // namespace word

constexpr std::uint32_t valid_marker = 0x5AA5;
// A pager address: 0 (not used) or from 8 to 2097151 (21 bits).
constexpr std::uint32_t lowest_address = 8;
constexpr std::uint32_t highest_address = 2097151;
constexpr std::uint32_t ota_bit = 0x0200;
constexpr int menu_rows = 20;

struct AddressPair {
    std::uint16_t hi; // address bits 8-22, bit 15 the enable flag
    std::uint16_t lo; // address bits 0-7 in the high byte
    bool operator==(const AddressPair&) const = default;
};

// Addresses A to D: packed for every value, enable flag above 7.
AddressPair pack_address(std::uint32_t a);
// Address E, the group call: 7 or less leaves both words 0.
AddressPair pack_group_address(std::uint32_t a);
// Taken back from two memory words; the enable flag is ignored.
std::uint32_t unpack_address(std::uint32_t hi, std::uint32_t lo);

// A 16-bit value with its bytes exchanged; wider values lose their top bits.
std::uint16_t swapped(std::uint32_t v);

// Word 13: N counter bits 16-19 in bits 8-11, the lockout count below.
std::uint16_t lockout_word(std::uint32_t n_counter, std::uint32_t lockout_count);

// Two characters in one word, the even one in the low byte.
constexpr std::uint16_t char_pair(std::uint32_t even, std::uint32_t odd) {
    return std::uint16_t((even & 0xFF) | ((odd & 0xFF) << 8));
}

// Rows 0 to 19 of a menu table into words 19 to 178.
void put_menu_block(Words& image, const MenuRow* rows);

// The menu table a write stores for a language code; none for 5 and up,
// so the memory's own texts stay.
const MenuRow* menu_for_language(std::uint32_t language);

// The N and R counters of the frequency synthesiser from the channel
// frequency in kHz.
std::uint32_t n_counter_for(float frequency_khz);
std::uint32_t r_counter_for(float frequency_khz);

} // namespace pager
