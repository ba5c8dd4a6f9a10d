/*
 * Keys wait in two queues: each delay moves at most one prepared batch into the typed-ahead queue,
 * which getkey empties before it returns to the script.
 */
#include "support/scripted_console.h"

namespace pager {

ScriptedConsole& ScriptedConsole::keys(std::initializer_list<int> codes) {
    script_.insert(script_.end(), codes.begin(), codes.end());
    return *this;
}

ScriptedConsole& ScriptedConsole::keys(const std::vector<int>& codes) {
    script_.insert(script_.end(), codes.begin(), codes.end());
    return *this;
}

ScriptedConsole& ScriptedConsole::text(std::string_view s) {
    // Unsigned, so bytes from 0x80 up become codes 128 to 255, not negative ones.
    for (unsigned char c : s)
        script_.push_back(c);
    return *this;
}

ScriptedConsole& ScriptedConsole::fkey(int scan) {
    script_.push_back(0);
    script_.push_back(scan);
    return *this;
}

ScriptedConsole& ScriptedConsole::typed_during_wait(std::initializer_list<int> codes) {
    during_waits_.emplace_back(codes);
    return *this;
}

int ScriptedConsole::getkey() {
    // Runs before the queue is chosen, so keys the hook adds still count for this call.
    if (before_key) before_key(taken);
    std::deque<int>& from = typed_ahead_.empty() ? script_ : typed_ahead_;
    if (from.empty()) throw ScriptEnd{};
    int k = from.front();
    from.pop_front();
    ++taken;
    return k;
}

void ScriptedConsole::delay_ms(unsigned ms) {
    delays.push_back(ms);
    clock_ms += ms;
    if (!during_waits_.empty()) {
        // An empty batch still uses up its wait, which lets a test skip one.
        typed_ahead_.insert(typed_ahead_.end(), during_waits_.front().begin(),
                            during_waits_.front().end());
        during_waits_.pop_front();
    }
}

void ScriptedConsole::discard_typeahead() {
    // Script keys and batches for later waits stay.
    typed_ahead_.clear();
}

} // namespace pager
