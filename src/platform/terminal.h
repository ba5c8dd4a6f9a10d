// The user's terminal: presents the screen model and reads keys. On Linux
// ncursesw (terminal.cpp), refreshed only before the program blocks (key
// read, wait, end), so ncurses sends just the difference since the last
// refresh. On Windows the console (terminal_windows.cpp): a screen buffer of
// its own, 80 x 25, written whole when the model changed, and the key events
// of the console's input.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"

struct screen;

namespace pager {

class TerminalConsole final : public ConsoleBackend {
  public:
    // Throws TerminalError when the terminal cannot be driven.
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    int getkey() override;
    void delay_ms(unsigned ms) override;
    void bell() override;
    void discard_typeahead() override;

    // Restore the terminal; the model's text is printed again below the
    // prompt so that a last message (the warning screen) stays readable.
    void shutdown(bool keep_text = true);

  private:
    void draw();
#ifdef _WIN32
    bool pump(int timeout_ms);
    void measure();

    void* in_ = nullptr;       // the console's input
    void* original_ = nullptr; // the screen buffer that was active
    void* buffer_ = nullptr;   // the form's own
    unsigned long in_mode_ = 0;
    unsigned long cursor_size_ = 25;
    bool cursor_visible_ = true;
    unsigned short attributes_ = 7;
    bool active_ = false;
    bool too_small_ = false;
    bool full_redraw_ = true;
    int width_ = 0, height_ = 0; // what of the buffer the window shows
    std::deque<int> pending_;
    unsigned long long drawn_generation_ = ~0ull;
#else
    void draw_cell(int col, int row, const Cell& cell);
    int pair_for(int fg, int bg);
    RawRead read_raw(int timeout_ms);
    // Waits up to timeout_ms for one key and queues its codes; a resize
    // redraws at once. Keys typed during a wait are kept for later, as the
    // PC's keyboard buffer kept them. False when nothing came.
    bool pump(int timeout_ms);

    ::screen* term_ = nullptr;
    bool active_ = false;
    bool utf8_ = true;
    bool too_small_ = false;
    int colors_ = 0;
    int pairs_used_ = 0;
    short pair_of_[16][8] = {};
    std::deque<int> pending_;         // decoded codes not yet delivered
    std::optional<RawRead> leftover_; // a read that starts the next key
    unsigned long long drawn_generation_ = ~0ull;
    bool full_redraw_ = true;
    std::array<Cell, 80 * 25> shadow_{};
#endif
};

struct TerminalError {
    std::string message;
};

} // namespace pager
