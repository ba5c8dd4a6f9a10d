// F1 writes the pager, F4 reads it. Each owns the port and the screen until
// its closing message has been acknowledged with a key.
#include "image/image.h"
#include "image/layout.h"
#include "image/programming.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

Words eeprom{};
std::function<void(const Words&)> after_whole_read;
std::function<void(const Words&)> before_whole_write;

void reset_image() {
    eeprom.fill(0);
}

namespace {

// The closing messages wait for a key and throw it away, both codes of a
// key without an ASCII code included, so it cannot reach the form. Keys
// typed during the operation's waits and transfer are dropped first: one
// of them would end the message unseen (a failed write unreported), and an
// F1 typed twice would run two more writes.
void wait_key() {
    discard_typeahead();
    if (getch() == 0) getch();
}

void progress(const char* text) {
    window(1, 1, 80, 25);
    gotoxy(1, form::status_row);
    clreol();
    stdputs(text);
    delay(2000);
}

void clear_status() {
    gotoxy(1, form::status_row);
    clreol();
}
} // namespace

std::int16_t write_English() {
    raise_upper_lines();
    progress("   Write Start...  Please Wait !");

    // What the pager holds, read whole before its first word is overwritten:
    // after the power-up wait, under the same "Please Wait", with the upper
    // lines still up, so the screen and the two waits stay as they are. The
    // image keeps the words the write carries over from the last F4.
    if (before_whole_write) {
        const Words image = eeprom;
        const Words held = read_words();
        eeprom = image;
        before_whole_write(held);
    }

    const WriteOutcome written = write_pager();

    lower_upper_lines();
    delay(2000);
    clear_port();

    gotoxy(1, form::status_row);
    if (!written.ok) {
        textattr(12);
        clreol();
        stdputs("    Write Error! Press any key to continus");
        textattr(7);
        cputs("\a");
    } else {
        textattr(10);
        clreol();
        stdputs("    Write OK! Press any key to continus");
        textattr(7);
    }
    wait_key();
    clear_status();
    return 2;
}

std::int16_t read_English() {
    raise_upper_lines();
    progress("   Read Start ...   Please Wait !");

    const ReadOutcome outcome = read_pager();
    if (after_whole_read) after_whole_read(eeprom); // the screen does not change
    if (outcome != ReadOutcome::ok) {
        // No pager, a blank one, a foreign image or a pulled adapter: the
        // form, the greeting included, keeps what the user had.
        clear_status();
        textattr(12);
        cprintf("   Read Error! Press any Key to Continus");
        cputs("\a");
        wait_key();
        clear_status();
        textattr(7);
        return 2;
    }

    draw_greeting();
    display_back();

    textattr(10);
    clear_status();
    stdputs("   Read OK ! Press any Key to Continus");
    textattr(7);
    wait_key();
    clear_status();
    return 2;
}

} // namespace pager
