// Greeting entry: the typed text replaces the whole greeting; Enter or Down
// ends the entry, Backspace and Left erase the last character.
#include "image/settings.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

namespace {

void erase_last(std::int16_t& count, std::uint8_t* buffer) {
    if (count <= 0) return;
    const int x = wherex(), y = wherey();
    gotoxy(x - 1, y);
    cputs(" ");
    gotoxy(x - 1, y);
    --count;
    buffer[count] = 0;
}

} // namespace

void getline(std::int16_t maxlen, std::uint8_t* buffer) {
    // The greeting has 16 places and no terminator: never write past them.
    if (maxlen > std::int16_t(welcome.size())) maxlen = std::int16_t(welcome.size());
    std::int16_t count = 0;
    bool done = false;
    while (!done) {
        // Taken as a signed byte: the codes 128 to 255 fail the printable test.
        const std::int8_t c = std::int8_t(getch());
        if (count < maxlen && c >= 32) {
            if (count == 0) { // the first character replaces the whole greeting
                welcome.fill(0);
                gotoxy(form::greeting.col, form::greeting.row);
                cputs(std::string(form::greeting_blank, ' '));
                gotoxy(form::greeting.col, form::greeting.row);
            }
            buffer[count++] = std::uint8_t(c);
            cprintf("%c", c);
            continue;
        }
        switch (c) {
        case 13:
            done = true;
            break; // Enter
        case 8:
            erase_last(count, buffer);
            break;
        case 0: {
            const int scan_code = getch();
            if (scan_code == scan::Left)
                erase_last(count, buffer);
            else if (scan_code == scan::Down)
                done = true;
            break;
        }
        default:
            break; // Esc, Tab, other control codes, 128 to 255, a full buffer
        }
    }
}

} // namespace pager
