// The pager's memory image and the F1 write and F4 read operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "hw/hardware.h"

namespace pager {

// Entry n holds memory word n in its low 16 bits.
extern std::array<std::uint32_t, hw::words> eeprom;

std::int16_t write_English();
std::int16_t read_English();

// The image from the settings, as a write sends it: the address mirror
// entries 1-4, the counters, and every word but the greeting block, the
// second marker and the words the system leaves as last read.
void fill_image();
// Address pairs A to D into mirror entries 1-4 (done on every read).
void take_addresses();
// Every setting but the greeting out of an accepted image.
void take_settings();
// The greeting out of its image words into welcome.
void take_greeting_words();

// The greeting and the second marker into words 224 to 232, as the
// whole-memory write puts them there before sending.
void put_greeting_block();

// Called with the image after every whole-memory read of the form's F4
// (valid or not), before the image is judged: keeps a backup.
extern std::function<void(const std::array<std::uint32_t, hw::words>&)> after_whole_read;

void reset_image();

} // namespace pager
