/*
 * Packs settings into the 16-bit words of the pager's memory, takes addresses back out, and works
 * out the synthesiser counters. Nothing here keeps state; put_menu_block alone writes into an
 * image, the caller's.
 */
#include "image/layout.h"

#include "image/settings.h"

namespace pager {

AddressPair pack_address(std::uint32_t a) {
    // Address 1234 is 0x4D2, so hi becomes 0x8004 and lo 0xD200; unpack_address turns them back
    // with (4 << 8) + 0xD2.
    std::uint32_t hi = a >> 8;
    if (a > 7) hi |= 0x8000;
    return {std::uint16_t(hi), std::uint16_t((a & 0xFF) << 8)};
}

AddressPair pack_group_address(std::uint32_t a) {
    if (a <= 7) return {0, 0};
    return pack_address(a);
}

std::uint32_t unpack_address(std::uint32_t hi, std::uint32_t lo) {
    return ((hi & 0x7FFF) << 8) + (lo >> 8);
}

std::uint16_t swapped(std::uint32_t v) {
    return std::uint16_t(((v << 8) & 0xFF00) | ((v >> 8) & 0x00FF));
}

std::uint16_t lockout_word(std::uint32_t n_counter, std::uint32_t lockout_count) {
    // An N of 72661 (0x11BD5) leaves 0x0100 here. The count is ORed in unmasked, so it must stay
    // below 256.
    return std::uint16_t(((n_counter >> 8) & 0x0F00) | lockout_count);
}

void put_menu_block(Words& image, const MenuRow* rows) {
    for (int r = 0; r < menu_rows; ++r)
        for (int k = 0; k < 8; ++k)
            image[std::size_t(word::menu + 8 * r + k)] =
                char_pair(rows[r][2 * k], rows[r][2 * k + 1]);
}

const MenuRow* menu_for_language(std::uint32_t language) {
    switch (language) {
    case 0:
        return code.message.data();
    case 1:
        return CyriMessage.data();
    case 2:
        return LingMessage.data();
    case 3:
        return SpanMessage.data();
    case 4:
        return PortMessage.data();
    default:
        return nullptr;
    }
}

std::uint32_t n_counter_for(float frequency_khz) {
    // Channel spacing 12.5 kHz above the 21.4 MHz intermediate frequency.
    double n = (double(frequency_khz) - 21400.0) / 12.5;
    // At or below 21400 kHz the result is 0. Otherwise the fraction is cut off; 929662.5 kHz gives
    // exactly 72661.
    if (n <= 0) return 0;
    return std::uint32_t(std::int64_t(n));
}

std::uint32_t r_counter_for(float frequency_khz) {
    return frequency_khz < 900000.0f ? 384 : 640;
}

} // namespace pager
