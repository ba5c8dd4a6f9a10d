// The serial link to the pager's memory over the adapter: the moves of the
// bus (each line change one read-modify-write of the data register), the four
// instruction heads, and the whole-memory transfers.
#pragma once

#include <array>
#include <cstdint>

namespace pager {

extern std::uint16_t lptdata; // data register of the adapter's port
extern std::uint16_t lptstat; // its status register, lptdata + 1

// Data register bits.
namespace line {
constexpr std::uint8_t DI = 0x01;
constexpr std::uint8_t LOOP = 0x02; // loopback drive, detection only
constexpr std::uint8_t CS = 0x04;
constexpr std::uint8_t SK = 0x08;
constexpr std::uint8_t UPPER = 0xF0; // bits 4 to 7, high during an operation
} // namespace line
// Status register bits.
namespace status {
constexpr std::uint8_t LOOP_IN = 0x10;
constexpr std::uint8_t DO = 0x20;
} // namespace status

// Words read back after a whole-memory write, one per memory word.
extern std::array<std::uint32_t, 256> write_check;

void de_lay(std::uint16_t inn);
void raise_line(std::uint8_t mask);
void lower_line(std::uint8_t mask);
void put_bit(bool b);
void clock_pulse();
void bare_clock_pulse();
bool sample_do();
void send_bit(bool b);
bool receive_bit();
void send_field(std::uint32_t v, int width);
std::uint32_t receive_word();
void raise_upper_lines();
void lower_upper_lines();
void clear_port();

void ReadCommand();
void WriteCommand();
void wenp(); // EWEN
void wdsp(); // EWDS

int eepwr();
int checkwrite();
int eeprd();

void reset_link();

} // namespace pager
