// The value display: every field's current value written into the form, and
// code.baud_rate / code.language brought into line with the SPF word.
#include <cstring>
#include <string_view>

#include "image/image.h"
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

void show_baud_rate() {
    const std::uint32_t bits = eepary[8] & spf::baud;
    const char* text = nullptr;
    switch (bits) {
    case 0x20:
        text = "512 ";
        break;
    case 0x30:
        text = "1200 ";
        break;
    case 0x10:
        text = "2400 ";
        break;
    default:
        return; // 0x00 has no name
    }
    code.baud_rate = std::uint8_t(bits);
    put_at(29, 10, text);
}

void show_language() {
    static const char* const names[5] = {
        "English         ", "Cyrillic         ", "Linguist        ",
        "Spanish         ", "Portuguess       ",
    };
    const std::uint32_t lang = (eepary[8] & spf::language) >> 12;
    if (lang > 4) return; // 5 to 7 have no name
    code.language = std::uint8_t(lang);
    put_at(63, 11, names[lang]);
}

void show_lockout() {
    const char* text = "Disable      ";
    if (ReAlert_Time == 1) text = Re1Alert_Count == 54 ? "30 Seconds" : "60 Seconds";
    put_at(66, 12, text);
}

void show_call_type() {
    static const char* const names[3] = {
        "Alphanumeric       ",
        "1,5 address numeric",
        "All numeric        ",
    };
    if (Alpha_call <= 2) put_at(29, 13, names[Alpha_call]);
}

void show_unread_alert() {
    if (Alert_time == 0)
        put_at(29, 14, "Disable");
    else if (Alert_time == 30)
        put_at(29, 14, "Enable ");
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

    show_baud_rate();
    put_at(63, 10, (eepary[8] & spf::antenna) ? "1" : "0");
    put_at(29, 11, (eepary[8] & spf::polarity) ? "Negative" : "Positive");
    show_language();
    put_at(29, 12, Date_Format == 1 ? "DD-MM-YY" : "MM-DD-YY");
    show_lockout();
    show_call_type();
    show_unread_alert();
    if (ota == 0)
        put_at(29, 15, "Disable");
    else if (ota == 1)
        put_at(29, 15, "Enable ");
    show_greeting();

    window(1, 1, 80, 25);
}

} // namespace pager
