// Value cycling: Space steps an SPF field to its next value, F5 and F6 step an
// address by one. Each writes the new text at the cursor and leaves the cursor
// on its field.
#include "control/control.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

namespace {

// Replaces the SPF bits under mask; the other fields' bits stay.
void set_spf(std::uint32_t mask, std::uint32_t bits) {
    eepary[8] = (eepary[8] & ~mask) | bits;
}

void next_baud_rate() {
    switch (code.baud_rate) {
    case 0x10:
        code.baud_rate = 0x20;
        set_spf(spf::baud, 0x20);
        stdputs("512 ");
        break;
    case 0x20:
        code.baud_rate = 0x30;
        set_spf(spf::baud, 0x30);
        stdputs("1200");
        break;
    case 0x30:
        code.baud_rate = 0x10;
        set_spf(spf::baud, 0x10);
        stdputs("2400");
        break;
    default:
        break;
    }
}

void next_antenna() {
    if ((code.beep_tone & 1) == 0) {
        code.beep_tone = std::uint8_t(code.beep_tone | 1);
        set_spf(spf::antenna, spf::antenna);
        stdputs("1");
    } else {
        code.beep_tone = std::uint8_t(code.beep_tone & ~1);
        set_spf(spf::antenna, 0);
        stdputs("0");
    }
}

void next_polarity() {
    if (code.polarity == 0) {
        code.polarity = 0x80;
        set_spf(spf::polarity, spf::polarity);
        stdputs("Negative");
    } else {
        code.polarity = 0;
        set_spf(spf::polarity, 0);
        stdputs("Positive");
    }
}

void next_language() {
    // The Space key's own texts: they differ from the display's in blanks and
    // in the spelling of Portuguese.
    static const char* const names[5] = {
        "English         ", "Cyrillic         ",  "Linguist         ",
        "Spanish        ",  "Portuguese        ",
    };
    if (code.language > 4) return; // 5 to 7 have no successor
    const std::uint8_t next = std::uint8_t((code.language + 1) % 5);
    code.language = next;
    set_spf(spf::language, std::uint32_t(next) << 12);
    stdputs(names[next]);
}

void next_date_format() {
    if (Date_Format == 0) {
        Date_Format = 1;
        set_spf(spf::date_month_first, 0);
        stdputs("DD-MM-YY");
    } else {
        Date_Format = 0;
        set_spf(spf::date_month_first, spf::date_month_first);
        stdputs("MM-DD-YY");
    }
}

void next_lockout() {
    switch (ReAlert_Time) {
    case 0:
        ReAlert_Time = 1;
        ReAlert_Count = 54;
        set_spf(spf::lockout, spf::lockout);
        stdputs("30 Seconds");
        break;
    case 1:
        ReAlert_Time = 2;
        ReAlert_Count = 104;
        set_spf(spf::lockout, spf::lockout);
        stdputs("60 Seconds");
        break;
    case 2:
        ReAlert_Time = 0;
        ReAlert_Count = 0;
        set_spf(spf::lockout, 0);
        stdputs("Disable     ");
        break;
    default:
        break;
    }
}

void next_call_type() {
    switch (Alpha_call) {
    case 2:
        Alpha_call = 0;
        stdputs("Alphanumeric       ");
        break;
    case 0:
        Alpha_call = 1;
        stdputs("1,5 address numeric");
        break;
    case 1:
        Alpha_call = 2;
        stdputs("All numeric        ");
        break;
    default:
        break; // a value a read brought in has no successor
    }
}

void next_unread_alert() {
    if (Alert_time == 30) {
        Alert_time = 0;
        stdputs("Disable");
    } else if (Alert_time == 0) {
        Alert_time = 30;
        stdputs("Enable ");
    }
}

void next_ota() {
    ota = std::int16_t(ota ^ 1);
    if (ota == 1)
        stdputs("Enable ");
    else if (ota == 0)
        stdputs("Disable");
}

// The address of field list, or nullptr on a field that is not an address.
std::uint32_t* stepped_address() {
    return list >= 1 && list <= 5 ? &address_field(list) : nullptr;
}

void show_stepped(std::uint32_t a) {
    stdprintf("%7lu", static_cast<unsigned long>(a));
}

} // namespace

void spf_value() {
    switch (list) {
    case 6:
        next_baud_rate();
        break;
    case 7:
        next_antenna();
        break;
    case 8:
        next_polarity();
        break;
    case 9:
        next_language();
        break;
    case 10:
        next_date_format();
        break;
    case 11:
        next_lockout();
        break;
    case 12:
        next_call_type();
        break;
    case 13:
        next_unread_alert();
        break;
    case 14:
        next_ota();
        break;
    default:
        break;
    }
    --list;
}

void value_inc() {
    if (std::uint32_t* a = stepped_address()) {
        if (*a < form::highest_address) ++*a;
        show_stepped(*a);
    }
    --list;
}

void value_dec() {
    if (std::uint32_t* a = stepped_address()) {
        if (*a > form::lowest_address) --*a;
        show_stepped(*a);
    }
    --list;
}

} // namespace pager
