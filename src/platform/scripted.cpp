/*
 * Plays back a prepared queue of key codes as keyboard input, and records waits in delays and
 * clock_ms instead of sleeping.
 */
#include "platform/scripted.h"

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
    for (unsigned char c : s)
        script_.push_back(c);
    return *this;
}

ScriptedConsole& ScriptedConsole::fkey(int scan) {
    // One function key is two codes, so the reader needs two getkey calls for it.
    script_.push_back(0);
    script_.push_back(scan);
    return *this;
}

int ScriptedConsole::getkey() {
    // Runs before the empty check, so keys the hook adds are still delivered.
    if (before_key) before_key(taken);
    if (script_.empty()) throw ScriptEnd{};
    int k = script_.front();
    script_.pop_front();
    ++taken;
    return k;
}

void ScriptedConsole::delay_ms(unsigned ms) {
    delays.push_back(ms);
    clock_ms += ms;
}

} // namespace pager
