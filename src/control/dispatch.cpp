/*
 * Runs the form's endless loop: put the cursor on a field, take a key, act on it, move on.
 * Handlers steer by setting list to one less than the field they want, because process adds one
 * after each pass; decrementing it stays put. judgekey hands the codes over in the globals key1
 * and key2.
 */
#include "control/control.h"
#include "image/fields.h"
#include "image/image.h"
#include "image/settings.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

std::int16_t list = 1;
std::int16_t key1 = 0;
std::int16_t key2 = 0;
std::int16_t loop1 = 7;

void reset_control() {
    list = 1;
    key1 = 0;
    key2 = 0;
    loop1 = 7;
    port = port1 = port2 = 0;
    read_at_start = false;
}

void process() {
    list = 1;
    for (;;) {
        // Field 15 increments to 16, which wraps to 1. A list of 0 matches neither branch below
        // and just becomes 1.
        if (list >= 16) list = 1;
        if (list >= 1 && list <= 14) {
            gotoxy(form::field[std::size_t(list)].col, form::field[std::size_t(list)].row);
            judgekey();
        } else if (list == 15) {
            gotoxy(form::greeting.col, form::greeting.row);
            getline(16, welcome.data());
            for (auto& ch : welcome)
                if (ch < 32) ch = ' ';
        }
        ++list;
    }
}

namespace {
void scan_key() {
    switch (key2) {
    case scan::F1:
        write_English();
        list = 0;
        break;
    case scan::F2:
        eeprom_1();
        break;
    case scan::F4:
        read_English();
        list = 0;
        break;
    case scan::F5:
        value_inc();
        break;
    case scan::F6:
        value_dec();
        break;
    case scan::Up: // on field 1 the loop brings it back to 1
        list = std::int16_t(list - 2);
        break;
    case scan::Left: // Left, Right, Down: next field
    case scan::Right:
    case scan::Down:
        break;
    default:
        --list;
    }
}

void ascii_key() {
    if (const int f = field_of_hot_key(key1)) { // a field's Ctrl key
        list = std::int16_t(f - 1);
        return;
    }
    switch (key1) {
    case 9: // Tab: switch paragraph
        // With the loop's increment, field 1 goes to 6 and field 6 to 1; elsewhere Tab means the
        // next field.
        if (list == 1)
            list = 5;
        else if (list == 6)
            list = 0;
        break;
    case 13: // Enter
        break;
    case 27: // Esc
        window(1, 1, 80, 25);
        clrscr();
        // There is no break here: a return from program_end would run on into the Space case.
        program_end(0);
    case 32:
        spf_value();
        break;
    default:
        if (key1 >= '0' && key1 <= '9') {
            if (list < 6) number_input(key1, loop1);
        } else {
            --list;
        }
    }
}
} // namespace

void judgekey() {
    key1 = std::int16_t(getch());
    if (key1 == 0) {
        // The scan code must be fetched now, or the next judgekey would take it for a new key.
        key2 = std::int16_t(getch());
        scan_key();
    } else {
        ascii_key();
    }
}

} // namespace pager
