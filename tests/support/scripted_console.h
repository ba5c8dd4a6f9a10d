// Console back end for tests: keys come from a script, waits advance a virtual
// clock and are recorded, bells are counted. When the script runs out the run
// ends with ScriptEnd, which the test catches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h" // scan codes for fkey()

namespace pager {

struct ScriptEnd {};

class ScriptedConsole final : public ConsoleBackend {
  public:
    ScriptedConsole() = default;
    ScriptedConsole(std::initializer_list<int> codes) { keys(codes); }

    // Key codes exactly as getch delivers them (0 then scan code for F-keys).
    ScriptedConsole& keys(std::initializer_list<int> codes);
    ScriptedConsole& keys(const std::vector<int>& codes);
    ScriptedConsole& text(std::string_view s); // one code per byte
    ScriptedConsole& fkey(int scan);           // 0, scan
    // Codes typed during the next wait of the program (each call, one more
    // wait on): read before the rest of the script, unless discarded.
    ScriptedConsole& typed_during_wait(std::initializer_list<int> codes);

    // Called before each key is delivered (with the number of keys taken so
    // far); lets a test look at the state in the middle of a run.
    std::function<void(std::size_t)> before_key;

    int getkey() override;
    void delay_ms(unsigned ms) override;
    void bell() override { ++bells; }
    void discard_typeahead() override;

    std::vector<unsigned> delays; // every wait, in order
    std::uint64_t clock_ms = 0;   // virtual time spent waiting
    int bells = 0;
    std::size_t taken = 0; // keys delivered so far
    std::size_t remaining() const { return script_.size(); }

  private:
    std::deque<int> script_;
    std::deque<std::vector<int>> during_waits_; // one batch per wait to come
    std::deque<int> typed_ahead_;               // typed during a wait, not yet read
};

} // namespace pager
