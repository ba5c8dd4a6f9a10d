// The pager's 256-word memory image and the F1 write and F4 read operations.
#pragma once

#include <array>
#include <cstdint>

namespace pager {

// Entry n holds memory word n in its low 16 bits.
extern std::array<std::uint32_t, 256> eeprom;

std::int16_t write_English();
std::int16_t read_English();

void reset_image();

} // namespace pager
