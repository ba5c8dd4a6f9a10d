#include "platform/console.h"

#include "platform/ports.h"
#include "platform/program_end.h"

namespace pager {

namespace {
// Without a keyboard there is nothing to wait for: the run ends.
class NullConsole final : public ConsoleBackend {
  public:
    int getkey() override { program_end(0); }
    void delay_ms(unsigned) override {}
    void bell() override {}
};

NullConsole null_console;
ConsoleBackend* active = &null_console;
} // namespace

ConsoleBackend& console() {
    return *active;
}
void set_console(ConsoleBackend* backend) {
    active = backend ? backend : &null_console;
}

int getch() {
    poll_signals();
    int k = active->getkey();
    poll_signals();
    return k & 0xFF;
}

void discard_typeahead() {
    active->discard_typeahead();
}

void delay(unsigned ms) {
    poll_signals();
    active->delay_ms(ms);
    // The bus lives through the wait too: a simulated clock moves on.
    ports().idle_ns(std::uint64_t(ms) * 1'000'000);
    poll_signals();
}

} // namespace pager
