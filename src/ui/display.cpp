// The value display: every field's current value written into the form, and
// code.baud_rate / code.language brought into line with the SPF word.
#include <cstring>
#include <string_view>

#include "image/fields.h"
#include "image/image.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

namespace {

// Standard-output write at the value place of a field: the cells keep the
// colour the form painted them in.
void put_at(int field, const char* text) {
    const form::Place& p = form::field[std::size_t(field)];
    gotoxy(p.col, p.row);
    stdputs(text);
}

void show_addresses() {
    for (int field = 1; field <= form::address_fields; ++field) {
        const form::Place& p = form::field[std::size_t(field)];
        window(p.col, p.row, form::span_right[std::size_t(field - 1)], p.row + 1);
        clreol(); // the span's first row, in colour 7
        gotoxy(1, 1);
        stdprintf("%lu", static_cast<unsigned long>(address_field(field)));
    }
    window(1, 1, 80, 25);
}

// The service parameters in the form's order. A value without a name writes
// nothing: the field keeps its text.
void show_choices() {
    for (int field = 1; field <= field_count; ++field)
        if (const Choice* c = shown_choice(field)) put_at(field, c->shown);
}

void show_greeting() {
    // welcome has no terminator of its own: print a terminated copy.
    char copy[17] = {};
    std::memcpy(copy, welcome.data(), 16);
    gotoxy(form::greeting.col, form::greeting.row);
    cprintf("%s", copy);
}

} // namespace

void draw_greeting() {
    window(1, 1, 80, 25);
    gotoxy(form::greeting.col, form::greeting.row);
    std::size_t n = 0;
    while (n < welcome.size() && welcome[n])
        ++n;
    cputs(std::string_view(reinterpret_cast<const char*>(welcome.data()), n));
}

void take_greeting() {
    take_greeting_words();
    draw_greeting();
}

void display_back() {
    textcolor(7);
    show_addresses();

    follow_spf_word();
    show_choices();
    show_greeting();

    window(1, 1, 80, 25);
}

} // namespace pager
