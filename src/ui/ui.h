// The form: main screen, value display, address and greeting entry, help
// guide and value cycling.
#pragma once

#include <array>
#include <cstdint>

namespace pager {

void mainwindows();

void display_back();
// The greeting out of its image words into welcome, shown in its field.
void take_greeting();
// welcome shown in the greeting field, up to its first 0 byte.
void draw_greeting();

void spf_value(); // Space
void value_inc(); // F5
void value_dec(); // F6

// Address entry: digits typed for field list, place 0 first.
extern std::array<std::array<std::int16_t, 7>, 5> value;
extern std::array<std::int16_t, 5> keysort;
void number_input(std::int16_t x, std::int16_t loop);
int calc();
void input_error();

// Greeting entry; the buffer is welcome.
void getline(std::int16_t maxlen, std::uint8_t* buffer);

// Help guide and its pages.
void eeprom_1();
void ConnectIndecate();
void ExecuteStep();
void OperateWay();
void NoteOption();
void ErrorIndicate();

void reset_ui();

} // namespace pager
