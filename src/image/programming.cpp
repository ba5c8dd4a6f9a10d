#include "image/programming.h"

#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "link/link.h"

namespace pager {

WriteOutcome write_pager() {
    fill_image();
    eepwr();
    checkwrite();
    // The write is trusted only when every word of the memory reads back as sent.
    WriteOutcome r;
    for (int n = 0; n < hw::words; ++n) {
        if (eeprom[std::size_t(n)] == write_check[std::size_t(n)]) continue;
        if (r.first_bad < 0) r.first_bad = n;
        ++r.bad_words;
    }
    r.ok = r.bad_words == 0;
    return r;
}

ReadOutcome read_pager() {
    eeprd();
    lower_line(line::UPPER5); // only bit 5 comes down on its own before the port is cleared
    clear_port();
    // A cable pulled during the transfer leaves words of zeros behind a good
    // marker; such an image must not be taken.
    const bool plugged = adapter_present();

    take_addresses();
    if (!plugged) return ReadOutcome::adapter_lost;
    if (eeprom[word::marker] != valid_marker) return ReadOutcome::no_pager_image;
    take_greeting_words();
    take_settings();
    return ReadOutcome::ok;
}

} // namespace pager
