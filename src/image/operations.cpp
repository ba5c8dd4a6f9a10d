// F1 writes the pager, F4 reads it. Each owns the port and the screen until
// its closing message has been acknowledged with a key.
#include <ctime>

#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/programming.h"
#include "image/settings.h"
#include "link/link.h"
#include "link/part.h"
#include "platform/calendar.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

Words eeprom{};
std::function<std::string(const Words&, const char*)> keep_copy;
std::vector<std::string> form_notes;

void reset_image() {
    eeprom.fill(0);
    form_notes.clear();
}

void note_operation(const char* operation, const std::string& text) {
    const std::tm tm = utc_time(std::time(nullptr));
    char at[16];
    std::strftime(at, sizeof at, "%H:%M:%S", &tm);
    form_notes.push_back(std::string(operation) + " " + at + ": " + text);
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

const char* const lost_in_read = "the adapter stopped answering during the read; connect it again";

// What the pager holds, read whole before its first word is overwritten and
// kept: after the power-up wait, under the same "Please Wait", with the upper
// lines still up, so the screen and the two waits stay as they are. The
// image keeps the words the write carries over from the last F4. Its first
// READ tells the part: none of a pager image goes into another. "" when the
// write may go ahead; else the end line saying why not: a read that did not
// complete, or found no memory answering, is no copy of anything.
std::string copy_before_write(bool& unproven) {
    const Words image = eeprom;
    AnswerCheck check;
    const Words held = read_words();
    const bool plugged = adapter_present();
    eeprom = image;
    const PartSeen part = part_seen(check.answer(), held);
    const std::string failed = "nothing written: the read before the write failed (";
    if (!plugged) return failed + lost_in_read + ")";
    if (!check.answer().answered()) return failed + no_memory_line + ")";
    if (part_fit(part) == PartFit::other_part) return wrong_part_line(part, "nothing was written");
    unproven = part_fit(part) == PartFit::unproven;
    if (std::string e = keep_copy(held, "F1"); !e.empty()) return "nothing written: " + e;
    return {};
}

// Why a write did not read back as sent; the copy's line says where the old
// words are.
std::string write_failure(const WriteOutcome& w) {
    if (!adapter_present())
        return "the write failed: the adapter stopped answering; the pager may hold part of the "
               "new words: connect it again and press F1";
    return "the write failed: " + std::to_string(w.bad_words) +
           " of 256 words read back "
           "otherwise (first: word " +
           std::to_string(w.first_bad) +
           "); the pager may hold part of the new words: press F1 again";
}
} // namespace

std::int16_t write_English() {
    raise_upper_lines();
    progress("   Write Start...  Please Wait !");

    WriteOutcome written;
    bool unproven = false;
    const std::string refused = keep_copy ? copy_before_write(unproven) : std::string();
    if (!refused.empty()) {
        note_operation("F1", refused);
    } else {
        written = write_pager();
        // A read-back of all 256 words proves the size; a failed one on an
        // unproven size that shows words 128 to 255 at 0 to 127 too is a
        // 93C56, each of whose cells took word n and then word n + 128.
        const bool folded = unproven && !written.ok && folded_read_back();
        if (folded)
            note_operation(
                "F1", wrong_part_line({hw::address_bits, false, true, 128},
                                      "the write went into its 128 words; what it held is kept "
                                      "in its backup"));
        else if (!written.ok)
            note_operation("F1", write_failure(written));
        // Words 0 and 128 equal before the write: a 93C56 could not be told
        // from a 93C66, and the user is told so with what the write found.
        if (unproven && !folded)
            note_operation(
                "F1", std::string("the memory's size was unproven (words 0 and 128 were equal: "
                                  "256 or 128 words); ") +
                          (written.ok ? "its read-back of all 256 words matched, as a 128-word "
                                        "part's would not"
                                      : "the read-back failed, not as a 128-word part's does"));
    }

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

    // The memory's answer is checked on every word (a status read more each,
    // which moves no line): a pager missing from the adapter reads as a
    // blank one, and neither is kept as a copy; the first READ tells the
    // part. The screen does not change.
    AnswerCheck check;
    const ReadOutcome outcome = read_pager();
    const PartSeen part = part_seen(check.answer(), eeprom);
    if (outcome == ReadOutcome::adapter_lost)
        note_operation("F4", lost_in_read);
    else if (!check.answer().answered())
        note_operation("F4", no_memory_line);
    else if (part_fit(part) == PartFit::other_part)
        // A READ's words of a part with another address field are no copy of it.
        note_operation(
            "F4", wrong_part_line(part, "its words read as a 93C66's are no copy of it, and no "
                                        "backup was kept"));
    else if (keep_copy)
        if (const std::string e = keep_copy(eeprom, "F4"); !e.empty()) note_operation("F4", e);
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
