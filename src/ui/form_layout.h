// The form's layout, typed once: where each field's value sits, the address
// fields' entry windows and display spans, the greeting's place, the status
// row, and the range an address may take.
#pragma once

#include <array>
#include <cstdint>

#include "image/layout.h"

namespace pager::form {

struct Place {
    int col, row;
};

// Value position of field n (1 to 15, the order of list) at index n; index 0
// unused.
inline constexpr std::array<Place, 16> field{{
    {0, 0},
    {29, 5},  // A
    {63, 5},  // B
    {29, 6},  // C
    {63, 6},  // D
    {29, 7},  // E
    {29, 10}, // baud rate
    {63, 10}, // antenna
    {29, 11}, // polarity
    {63, 11}, // language
    {29, 12}, // date format
    {66, 12}, // sequential lockout
    {29, 13}, // call type
    {29, 14}, // unread alert
    {29, 15}, // OTA
    {29, 16}, // greeting
}};
inline constexpr int address_fields = 5; // fields 1 to 5
inline constexpr int greeting_field = 15;
inline constexpr Place greeting = field[greeting_field];
// Cells blanked when the first character of a new greeting is typed.
inline constexpr int greeting_blank = 22;

// Address fields: each value is typed in a window two rows high from its
// place to this column, so writing up to the right edge never scrolls the
// form; it is shown in a span to this column (the left spans end at 37:
// column 38 holds the "(" of "(b)" and "(d)").
inline constexpr std::array<int, address_fields> entry_right{40, 72, 40, 72, 40};
inline constexpr std::array<int, address_fields> span_right{37, 70, 37, 70, 37};

// The status line between the two rules.
inline constexpr int status_rule_row = 19;
inline constexpr int status_row = 20;
inline constexpr int keys_rule_row = 21;

// The range an address field takes: the pager's own (image/layout.h).
inline constexpr std::uint32_t lowest_address = ::pager::lowest_address;
inline constexpr std::uint32_t highest_address = ::pager::highest_address;

} // namespace pager::form
