// The value display: every field's current value written into the form, and
// code.baud_rate / code.language brought into line with the SPF word.
#include <cstring>
#include <string_view>

#include "image/image.h"
#include "image/profile.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace pager {

namespace {

struct AddressSpan {
    int left, right, row;
};

// The left spans end at column 37: column 38 holds the "(" of "(b)" and "(d)".
constexpr AddressSpan address_spans[5] = {
    {29, 37, 5}, {63, 70, 5}, {29, 37, 6}, {63, 70, 6}, {29, 37, 7},
};

// Standard-output write at (col, row): the cells keep the colour the form
// painted them in.
void put_at(int col, int row, const char* text) {
    gotoxy(col, row);
    stdputs(text);
}

void show_addresses() {
    for (int field = 1; field <= 5; ++field) {
        const AddressSpan& s = address_spans[field - 1];
        window(s.left, s.row, s.right, s.row + 1);
        clreol(); // the span's first row, in colour 7
        gotoxy(1, 1);
        stdprintf("%lu", static_cast<unsigned long>(address_field(field)));
    }
    window(1, 1, 80, 25);
}

// Shown only when the value has a name; otherwise the field keeps its text.
void put_named(int col, int row, const char* text) {
    if (text) put_at(col, row, text);
}

void show_greeting() {
    // welcome has no terminator of its own: print a terminated copy.
    char copy[17] = {};
    std::memcpy(copy, welcome.data(), 16);
    gotoxy(29, 16);
    cprintf("%s", copy);
}

} // namespace

void draw_greeting() {
    window(1, 1, 80, 25);
    gotoxy(29, 16);
    std::size_t n = 0;
    while (n < welcome.size() && welcome[n])
        ++n;
    cputs(std::string_view(reinterpret_cast<const char*>(welcome.data()), n));
}

void take_greeting() {
    take_greeting_words();
    draw_greeting();
}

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

void display_back() {
    textcolor(7);
    show_addresses();

    follow_spf_word();
    put_named(29, 10, baud_text(eepary[8]));
    put_at(63, 10, antenna_text(eepary[8]));
    put_at(29, 11, polarity_text(eepary[8]));
    put_named(63, 11, language_text(eepary[8]));
    put_at(29, 12, date_format_text(Date_Format));
    put_at(66, 12, lockout_text(ReAlert_Time, Re1Alert_Count));
    put_named(29, 13, call_type_text(Alpha_call));
    put_named(29, 14, unread_alert_text(Alert_time));
    put_named(29, 15, ota_text(ota));
    show_greeting();

    window(1, 1, 80, 25);
}

} // namespace pager
