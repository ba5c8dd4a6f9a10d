// Address entry: a digit on an address field starts a decimal entry that ends
// only with an acceptable address, 0 (not used) or 8 to 2097151.
#include <algorithm>

#include "control/control.h"
#include "image/settings.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

std::array<std::array<std::int16_t, 7>, 5> value{};
std::array<std::int16_t, 5> keysort{};

void reset_ui() {
    for (auto& row : value)
        row.fill(0);
    keysort.fill(0);
}

namespace {

constexpr int places = 7;

bool is_address_field() {
    return list >= 1 && list <= 5;
}

void field_window() {
    const form::Place& p = form::field[std::size_t(list)];
    window(p.col, p.row, form::entry_right[std::size_t(list - 1)], p.row + 1);
}

void clear_status_line() {
    window(1, 1, 80, 25);
    gotoxy(1, form::status_row);
    clreol();
}

bool is_digit(int k) {
    return k >= '0' && k <= '9';
}

// Discards the digits typed after a rejected value.
void restart_row() {
    keysort[list - 1] = 0;
    value[list - 1].fill(0);
}

} // namespace

void input_error() {
    gotoxy(1, 1);
    stdputs("        "); // blanks the digits typed
    clear_status_line();
    stdputs("   ERROR !  Your Must Input 8 to 2097151");
    field_window();
    gotoxy(1, 1);
}

int calc() {
    if (!is_address_field()) return 0;
    auto& row = value[list - 1];
    const int count = std::clamp<int>(keysort[list - 1], 0, places);
    // Right-align: the typed digits end in the last place.
    if (count < places) {
        const int shift = places - count;
        for (int i = count - 1; i >= 0; --i) {
            row[i + shift] = row[i];
            row[i] = 0;
        }
    }
    std::uint32_t v = 0;
    for (int i = 0; i < places; ++i)
        v = v * 10 + std::uint32_t(row[i]);
    address_field(list) = v;
    if (v == 0 || (v >= form::lowest_address && v <= form::highest_address)) return 0;
    input_error();
    return 1;
}

void number_input(std::int16_t x, std::int16_t loop) {
    if (!is_address_field()) return;
    // An address has seven places; more would run past the digit row.
    const int limit = std::clamp<int>(loop, 1, places);
    auto& row = value[list - 1];
    std::int16_t& count = keysort[list - 1];

    field_window();
    restart_row();
    gotoxy(1, 1);
    row[0] = std::int16_t(x - '0');
    stdprintf("%d", row[0]);
    count = 1;
    for (int i = count; i < limit; ++i)
        stdputs(" "); // blanks the rest of the old value
    gotoxy(count + 1, 1);

    for (;;) {
        if (count == limit) { // the last place typed: evaluate at once
            if (calc() == 0) break;
            restart_row();
            continue;
        }
        const int k = getch();
        if (count == 0 && is_digit(k)) { // a new number: the error message goes
            clear_status_line();
            field_window();
            gotoxy(1, 1);
        }
        if (is_digit(k)) {
            row[count] = std::int16_t(k - '0');
            stdprintf("%d", row[count]);
            ++count;
        } else if (k == 9 || k == 13) { // Tab or Enter
            if (calc() == 0) break;
            restart_row();
        } else if (k == 8 && count > 0) { // Backspace
            --count;
            std::fill(row.begin() + count, row.end(), std::int16_t(0));
            gotoxy(count + 1, 1);
            stdputs(" ");
            gotoxy(count + 1, 1);
        }
        // Everything else, Esc and the codes of function keys included, is ignored.
    }
    window(1, 1, 80, 25);
}

} // namespace pager
