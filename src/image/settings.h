// The pager settings record: everything the form shows and edits, and every
// further value a write puts into the pager's memory image. Global, one copy,
// alive for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "image/menu_text.h"

namespace pager {

struct data {
    std::uint32_t addressA = 0;    // personal, field 1
    std::uint32_t addressB = 0;    // maildrop, field 2
    std::uint32_t addressC = 0;    // maildrop, field 3
    std::uint32_t addressD = 0;    // maildrop, field 4
    std::uint8_t baud_rate = 0x30; // SPF bits 4-5 code (image/fields.cpp names each)
    std::uint8_t nop1 = 0;
    std::uint8_t alert = 8;
    std::uint8_t nop2 = 0;
    std::uint8_t delay_range = 2;
    std::uint8_t beep_tone = 0; // bit 0: antenna set
    std::uint8_t polarity = 0;  // 0 Positive, 0x80 Negative
    std::uint8_t nop3 = 0;
    std::uint8_t stamp = 1;
    std::uint8_t nop4 = 0;
    std::uint8_t language = 0; // 0 English .. 4 Portuguese; picks the menu texts
    std::uint8_t nop5 = 0;
    std::uint8_t urgent = 0;
    std::uint8_t nop6 = 0;
    MenuTable<22> message; // English menu texts, one character per cell
};

extern data code;
extern std::array<std::uint32_t, 19> eepary; // word mirror; entry 8 is the SPF word

extern std::uint32_t addressE; // group call, field 5
// The address of field n (1 to 5: code.addressA to code.addressD, addressE).
std::uint32_t& address_field(int n);
extern std::uint16_t Alpha_call;     // 0 alphanumeric, 1 "1,5 address numeric", 2 all numeric
extern std::uint16_t Alert_time;     // 0 disabled, 30 enabled
extern std::int16_t ota;             // 0 disabled, 1 enabled
extern std::uint32_t Date_Format;    // 0 MM-DD-YY, 1 DD-MM-YY: opposite of SPF bit 3
extern std::uint32_t ReAlert_Time;   // lockout state: 0 off, 1 on (30 s), 2 60 s
extern std::uint32_t ReAlert_Count;  // lockout count byte a write stores
extern std::uint32_t Re1Alert_Count; // lockout count byte as last read
extern std::array<std::uint8_t, 16> welcome; // greeting, no terminator
extern float Frequncy;                       // channel frequency, kHz
extern std::uint32_t N_Counter;
extern std::uint32_t R_Counter;
extern std::uint32_t PassWord; // the pager's password word (a setting)
extern std::uint32_t Lcd0_Ctr_Reg;
extern std::uint32_t Lcd1_Ctr_Adc;

// SPF word bits.
namespace spf {
constexpr std::uint32_t lockout = 0x0002;
constexpr std::uint32_t date_month_first = 0x0008;
constexpr std::uint32_t baud = 0x0030;
constexpr std::uint32_t antenna = 0x0040;
constexpr std::uint32_t language = 0x7000;
constexpr std::uint32_t polarity = 0x8000;
} // namespace spf

constexpr std::uint32_t default_password = 0x3D94;

// The password word a run starts with (from the environment or the config
// file); reset_settings() puts PassWord back to it.
extern std::uint32_t configured_password;

// Every default of the record, as at program start.
void reset_settings();

} // namespace pager
