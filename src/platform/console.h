// The keyboard, the bell and the clock behind the screen model. One back end
// is active at a time: the ncurses terminal in the program, the scripted one
// in tests.
#pragma once

#include <cstdint>

namespace pager {

class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;
    // One key code without echo, as DOS getch delivers it: the ASCII code, or
    // 0 followed (on the next call) by the scan code of a key without one.
    virtual int getkey() = 0;
    virtual void delay_ms(unsigned ms) = 0;
    virtual void bell() = 0;
    // Drops every key typed so far and not yet read.
    virtual void discard_typeahead() {}
};

// A back end that has no keyboard: used until one is installed.
ConsoleBackend& console();
void set_console(ConsoleBackend* backend); // nullptr restores the null back end

int getch();             // one key code without echo
void delay(unsigned ms); // wait
// Drops the keys typed while an operation ran, so that the key that ends
// its closing message is one typed after the message showed.
void discard_typeahead();

} // namespace pager
