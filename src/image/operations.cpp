// F1 writes the pager, F4 reads it. Each owns the port and the screen until
// its closing message has been acknowledged with a key.
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/programming.h"
#include "image/settings.h"
#include "link/link.h"
#include "link/part.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

Words eeprom{};
std::function<void(const Words&)> after_whole_read;
std::function<void(const Words&)> before_whole_write;
std::function<void(const char*, const std::string&)> form_note;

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

void note(const char* operation, const std::string& line) {
    if (form_note) form_note(operation, line);
}

// The read-back after a whole write, as a part that ignores the eighth
// address bit gives it: every word n ^ 128 where word n + 128 was written.
bool folded_read_back() {
    bool halves_differ = false;
    for (std::uint32_t n = 0; n < 128; ++n) {
        const std::uint32_t upper = eeprom[n + 128] & 0xFFFF;
        if (write_check[n] != upper || write_check[n + 128] != upper) return false;
        halves_differ = halves_differ || (eeprom[n] & 0xFFFF) != upper;
    }
    return halves_differ;
}

PartSeen part_seen(const BusAnswer& a, const Words& read) {
    return {a.sized ? a.dummy_bit : 0, (read[0] & 0xFFFF) != (read[128] & 0xFFFF)};
}
} // namespace

std::int16_t write_English() {
    raise_upper_lines();
    progress("   Write Start...  Please Wait !");

    // What the pager holds, read whole before its first word is overwritten:
    // after the power-up wait, under the same "Please Wait", with the upper
    // lines still up, so the screen and the two waits stay as they are. The
    // image keeps the words the write carries over from the last F4. Its
    // first READ tells the part: none of a pager image goes into another.
    bool refused = false, unproven = false;
    if (before_whole_write) {
        const Words image = eeprom;
        AnswerCheck check(true);
        const Words held = read_words();
        eeprom = image;
        const PartSeen part = part_seen(check.answer(), held);
        refused = part_fit(part) == PartFit::other_part;
        if (refused)
            note("F1", wrong_part_line(part, "nothing was written"));
        else
            before_whole_write(held);
        unproven = part_fit(part) == PartFit::unproven;
    }

    const WriteOutcome written = refused ? WriteOutcome{} : write_pager();
    // A read-back of all 256 words proves the size; a failed one on an
    // unproven size that shows words 128 to 255 at 0 to 127 too is a 93C56,
    // each of whose cells took word n and then word n + 128.
    if (unproven && !written.ok && folded_read_back())
        note("F1", wrong_part_line({hw::address_bits, false, true, 128},
                                   "the write went into its 128 words; what it held is kept "
                                   "in its backup"));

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

    AnswerCheck check(true);
    const ReadOutcome outcome = read_pager();
    const PartSeen part = part_seen(check.answer(), eeprom);
    // A READ's words of a part with another address field are no copy of it.
    if (part_fit(part) == PartFit::other_part)
        note("F4", wrong_part_line(part, "its words read as a 93C66's are no copy of it, and no "
                                         "backup was kept"));
    else if (after_whole_read)
        after_whole_read(eeprom); // the screen does not change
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
