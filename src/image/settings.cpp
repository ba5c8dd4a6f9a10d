/*
 * Holds the single settings record and its defaults: reset_settings() sets every variable here
 * except configured_password, which it reads to restore PassWord, and address_field() hands out
 * writable references to the five addresses.
 */
#include "image/settings.h"

namespace pager {

data code;
std::array<std::uint32_t, 19> eepary;
std::uint32_t addressE;
std::uint16_t Alpha_call;
std::uint16_t Alert_time;
std::int16_t ota;
std::uint32_t Date_Format;
std::uint32_t ReAlert_Time;
std::uint32_t ReAlert_Count;
std::uint32_t Re1Alert_Count;
std::array<std::uint8_t, 16> welcome;
float Frequncy;
std::uint32_t N_Counter;
std::uint32_t R_Counter;
std::uint32_t PassWord;
std::uint32_t Lcd0_Ctr_Reg;
std::uint32_t Lcd1_Ctr_Adc;
std::uint32_t configured_password = default_password;

void reset_settings() {
    code = data{};
    code.message = EnglishMessage;
    eepary.fill(0);
    // Bit 0x0008 is set and 0x0002 clear, matching Date_Format 0 and ReAlert_Time 0 below.
    eepary[8] = 0x00B8;
    eepary[9] = 0xAAAA;
    addressE = 0;
    Alpha_call = 0;
    Alert_time = 30;
    ota = 0;
    Date_Format = 0;
    ReAlert_Time = 0;
    ReAlert_Count = 0;
    Re1Alert_Count = 0;
    welcome.fill(' ');
    Frequncy = 931162.5f;
    N_Counter = 0;
    R_Counter = 0;
    PassWord = configured_password;
    Lcd0_Ctr_Reg = 0x084B;
    Lcd1_Ctr_Adc = 0xE180;
}

// The record holds its defaults before main() runs, as a DOS program's
// initialised data did.
namespace {
// Must stay below the variables: objects in a file are initialised in order of definition, so a
// later run-time initialiser would undo these defaults.
struct InitSettings {
    InitSettings() { reset_settings(); }
} init_settings;
} // namespace

std::uint32_t& address_field(int n) {
    switch (n) {
    case 1:
        return code.addressA;
    case 2:
        return code.addressB;
    case 3:
        return code.addressC;
    case 4:
        return code.addressD;
    default:
        return addressE;
    }
}

} // namespace pager
