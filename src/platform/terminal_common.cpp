// What the Linux terminal and the Windows console do alike: the waits (a
// key, or a time, in slices of the terminal's own pump so that a signal ends
// the wait promptly and a resize is drawn at once), the keys while the size
// notice is up, and when to draw what.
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
    if (plan_.notice_up() && k == 27) { // the notice is up: Esc ends the program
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

// While the notice hides the form no key may act unseen: all are dropped
// but Esc, which ends the program as it does on the form.
void TerminalConsole::queue(const std::vector<int>& codes) {
    if (plan_.notice_up()) {
        if (codes.size() == 1 && codes[0] == 27) pending_.push_back(27);
        return;
    }
    pending_.insert(pending_.end(), codes.begin(), codes.end());
}

DrawPlan::Step DrawPlan::next(bool fits, std::uint64_t generation) {
    if (!fits) {
        const bool show = !too_small_ || full_;
        too_small_ = true;
        full_ = false;
        return show ? Step::notice : Step::none;
    }
    if (too_small_) {
        too_small_ = false;
        full_ = true;
    }
    if (!full_ && drawn_ == generation) return Step::none;
    const Step step = full_ ? Step::all : Step::changed;
    drawn_ = generation;
    full_ = false;
    return step;
}

} // namespace pager
