// The word map in both directions between the settings record and the image.
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"

namespace pager {

namespace {
void put_pair(int w, AddressPair p) {
    eeprom[std::size_t(w)] = p.hi;
    eeprom[std::size_t(w + 1)] = p.lo;
}

std::uint32_t pair_at(int w) {
    return unpack_address(eeprom[std::size_t(w)], eeprom[std::size_t(w + 1)]);
}
} // namespace

// Writes only the words named here, so the rest of eeprom keeps what was loaded before; the
// greeting words are left to put_greeting_block().
void fill_image() {
    eepary[1] = code.addressA;
    eepary[2] = code.addressB;
    eepary[3] = code.addressC;
    eepary[4] = code.addressD;

    for (int i = 0; i < 4; ++i)
        put_pair(word::addressA + 2 * i, pack_address(eepary[std::size_t(1 + i)]));
    // Taken from the mirror, not from code.language, Date_Format or ReAlert_Time: an edit to those
    // must reach eepary[8] before this runs.
    eeprom[word::spf] = eepary[8];
    eeprom[word::service] = eepary[9];
    eeprom[10] = 0;
    eeprom[11] = 0;
    eeprom[word::marker] = valid_marker;

    N_Counter = n_counter_for(Frequncy);
    R_Counter = r_counter_for(Frequncy);
    // Needs the N_Counter computed just above, since the word combines it with the lockout count.
    eeprom[word::lockout] = lockout_word(N_Counter, ReAlert_Count);
    eeprom[word::n_counter] = swapped(N_Counter);
    eeprom[word::r_counter] = swapped(R_Counter);
    eeprom[word::password] = swapped(PassWord);
    eeprom[word::lcd0] = swapped(Lcd0_Ctr_Reg);
    eeprom[word::lcd1] = swapped(Lcd1_Ctr_Adc);

    // A language the form cannot name keeps the memory's own texts.
    if (const MenuRow* rows = menu_for_language(code.language)) put_menu_block(eeprom, rows);

    put_pair(word::addressE, pack_group_address(addressE));
    // Call type in the high byte, alert time in the low: 1 and 30 give 0x011E.
    eeprom[word::call] = std::uint16_t(Alpha_call * 256u + Alert_time);
    // Only the OTA bit is ours; the pager's other flags in this word stay.
    eeprom[word::ota] = (eeprom[word::ota] & 0xFFFF & ~ota_bit) | (ota != 0 ? ota_bit : 0);
}

void put_greeting_block() {
    for (int k = 0; k < word::greeting_words; ++k)
        eeprom[std::size_t(word::greeting + k)] =
            char_pair(welcome[std::size_t(2 * k)], welcome[std::size_t(2 * k + 1)]);
    eeprom[word::marker2] = valid_marker;
}

// Fills only the mirror; the record's addresses change when take_settings() copies it, so this
// must run first.
void take_addresses() {
    for (int i = 0; i < 4; ++i)
        eepary[std::size_t(1 + i)] = pair_at(word::addressA + 2 * i);
}

void take_greeting_words() {
    for (int k = 0; k < word::greeting_words; ++k) {
        const std::uint32_t w = eeprom[std::size_t(word::greeting + k)];
        // Low byte first: 0x4548 gives 'H' (0x48), then 'E' (0x45).
        welcome[std::size_t(2 * k)] = std::uint8_t(w & 0xFF);
        welcome[std::size_t(2 * k + 1)] = std::uint8_t(w >> 8 & 0xFF);
    }
}

void take_settings() {
    code.addressA = eepary[1];
    code.addressB = eepary[2];
    code.addressC = eepary[3];
    code.addressD = eepary[4];
    addressE = pair_at(word::addressE);
    // fill_image() writes entries 8 and 9 back, so SPF bits without a setting of their own survive
    // a read and a write.
    for (std::size_t i = 8; i <= 17; ++i)
        eepary[i] = eeprom[i];

    const std::uint32_t spf_word = eeprom[word::spf];
    // For example, 0x3000 in the word gives code 3.
    code.language = std::uint8_t((spf_word & spf::language) >> 12);
    Date_Format = (spf_word & spf::date_month_first) ? 0 : 1;
    // A single bit tells only off from on, so state 2 (60 s) never comes from here.
    ReAlert_Time = (spf_word & spf::lockout) ? 1 : 0;
    Re1Alert_Count = ReAlert_Count = eeprom[word::lockout] & 0xFF;
    Alpha_call = std::uint16_t((eeprom[word::call] >> 8) & 0xFF);
    Alert_time = std::uint16_t(eeprom[word::call] & 0xFF);
    ota = (eeprom[word::ota] & ota_bit) ? 1 : 0;
}

} // namespace pager
