// An arbitrary key stream driving the whole program. After every key: the
// cursor variable in range, the screen's cursor inside its window, and, each
// time the main loop waits on a field, nothing left half done.
#include <cstddef>
#include <cstdint>

#include "fuzz_harness.h"
#include "image/settings.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/form_layout.h"

using namespace pager;

namespace {
bool waiting_on_a_field() {
    const Screen& s = screen();
    if (list < 1 || list > 14) return false;
    return s.win_left() == 1 && s.win_top() == 1 && s.win_right() == 80 && s.win_bottom() == 25 &&
           s.cursor_col() == form::field[list].col && s.cursor_row() == form::field[list].row;
}

void check_invariants(fuzz::Rig& rig) {
    const Screen& s = screen();
    FUZZ_CHECK(list >= -1 && list <= 16);
    FUZZ_CHECK(s.win_left() >= 1 && s.win_right() <= 80 && s.win_left() <= s.win_right());
    FUZZ_CHECK(s.win_top() >= 1 && s.win_bottom() <= 25 && s.win_top() <= s.win_bottom());
    FUZZ_CHECK(s.cursor_col() >= s.win_left() && s.cursor_col() <= s.win_right());
    FUZZ_CHECK(s.cursor_row() >= s.win_top() && s.cursor_row() <= s.win_bottom());
    if (!waiting_on_a_field()) return;
    // Between operations: every address in the form's range, the greeting
    // 16 printable-or-blank codes, the bus idle, the normal attribute.
    for (std::uint32_t a : {code.addressA, code.addressB, code.addressC, code.addressD, addressE})
        FUZZ_CHECK(a <= 2097151);
    for (std::uint8_t ch : welcome)
        FUZZ_CHECK(ch >= 32);
    FUZZ_CHECK(rig.bus.lines() == 0);
    FUZZ_CHECK(s.attribute() == 7);
}

// F1 and F4 as the keys give them (0, then the scan code).
std::size_t transfers(const std::uint8_t* data, std::size_t size) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0 && (data[i + 1] == scan::F1 || data[i + 1] == scan::F4)) ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each F1 or F4 moves the whole memory, the same bus moves every time:
    // past a read, a write and a read back or two, an input only gets slower.
    if (size > 400 || transfers(data, size) > 4) return -1;
    fuzz::Rig rig;
    for (std::size_t i = 0; i < size; ++i)
        rig.keys.keys({int(data[i])});
    rig.keys.before_key = [&rig](std::size_t) { check_invariants(rig); };
    std::optional<int> status = rig.run();
    if (status) FUZZ_CHECK(*status == 0); // only Esc ends the program
    return 0;
}
