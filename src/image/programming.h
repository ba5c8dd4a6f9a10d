// F1 and F4 without the form: the transfer and image steps of a write and a
// read of the whole pager, with no screen, no keys and no waits, so that the
// form and the command line run the same work.
//
// The caller powers the pager's side first (raise_upper_lines) and gives it
// time to settle: the form shows its status text and waits 2 s meanwhile.
// After write_pager the caller lowers the upper lines and clears the port;
// read_pager leaves the port cleared itself, as F4 always has.
#pragma once

namespace pager {

struct WriteOutcome {
    bool ok = false;    // every word read back as it was sent
    int first_bad = -1; // the first word that did not, else -1
    int bad_words = 0;  // how many did not
};

// The image from the settings (fill_image), every word written (eepwr), every
// word read back (checkwrite) and compared with the image.
WriteOutcome write_pager();

enum class ReadOutcome {
    ok,            // the image taken: addresses, settings and greeting
    adapter_lost,  // the adapter stopped answering during the read
    no_pager_image // a blank pager, another product's image, or no pager
};

// Every word read into the image (eeprd), the port cleared, the adapter
// checked, the addresses taken; on a good image also the greeting and every
// other setting. On a failure the settings but the address mirror stay.
ReadOutcome read_pager();

} // namespace pager
