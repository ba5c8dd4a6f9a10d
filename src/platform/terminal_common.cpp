// The terminal's waits, the same on every system: a key, or a time, in
// slices of its own pump so that a signal ends the wait promptly and a
// resize is drawn at once.
#include <chrono>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace pager {

namespace {
long long steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

int TerminalConsole::getkey() {
    draw();
    while (pending_.empty()) {
        pump(200);
        poll_signals(); // a signal (on Windows the console closing too) cuts the read short
    }
    const int k = pending_.front();
    pending_.pop_front();
    if (too_small_ && k == 27) { // the notice is up: Esc ends the program
        window(1, 1, 80, 25);
        clrscr();
        program_end(0);
    }
    return k;
}

void TerminalConsole::delay_ms(unsigned ms) {
    draw();
    // Wait in slices, so that a signal ends the wait promptly and a resize
    // is drawn at once; keys typed meanwhile are queued, not lost.
    const long long end = steady_ms() + ms;
    for (long long left = ms; left > 0; left = end - steady_ms()) {
        pump(int(left < 50 ? left : 50));
        poll_signals();
    }
}

} // namespace pager
