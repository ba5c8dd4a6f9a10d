// The pager's memory image and the F1 write and F4 read operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "hw/hardware.h"

namespace pager {

// The pager's 256 words, entry n holding word n in its low 16 bits: the
// system's image, a file's image, what a pager held.
using Words = std::array<std::uint32_t, hw::words>;

extern Words eeprom;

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
extern std::function<void(const Words&)> after_whole_read;
// When set, F1 first reads the whole memory as it stands and hands it over
// (to keep a backup) before any word is written; the system's image is left
// as the settings will build it.
extern std::function<void(const Words&)> before_whole_write;
// Told a line for the end of the form by F1 or F4 ("F1" or "F4", the line):
// the part found when it is no pager's 256 x 16, or its size unproven. The
// screen shows the operation's own texts only.
extern std::function<void(const char*, const std::string&)> form_note;

void reset_image();

} // namespace pager
