// The pager's memory image and the F1 write and F4 read operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// The copy the form keeps of what one of its whole reads found, set by the
// one who keeps backups (main); unset, the form keeps none and F1 reads
// nothing before its write. Called only with a read that completed with a
// memory answering, and the operation ("F1", "F4"); it adds its own end line
// (note_operation) and returns "" or the problem that left the pager without
// a copy, which stops F1's write.
extern std::function<std::string(const Words&, const char* operation)> keep_copy;

// The lines the form says on stderr when it ends, in order: one for each
// copy kept and each failure, as "F1 15:30:41: TEXT" (the time in UTC, as the
// backups' names have it).
extern std::vector<std::string> form_notes;
void note_operation(const char* operation, const std::string& text);

void reset_image();

} // namespace pager
