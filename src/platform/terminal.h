// The user's terminal: presents the screen model and reads keys. On Linux
// ncursesw (terminal.cpp), refreshed only before the program blocks (key
// read, wait, end), so ncurses sends just the difference since the last
// refresh. On Windows the console (terminal_windows.cpp): a screen buffer of
// its own, 80 x 25, written whole when the model changed, and the key events
// of the console's input.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"

struct screen;

namespace pager {

// When a terminal draws what, the same on every system: the size notice
// once while the form does not fit (again after a resize), the whole form
// after the notice or a resize, and else the model only when it changed.
class DrawPlan {
  public:
    enum class Step { none, notice, changed, all };
    Step next(bool fits, std::uint64_t generation);
    // The terminal lost what it showed (a resize): all of it again.
    void redraw_all() { full_ = true; }
    // The notice hides the form.
    bool notice_up() const { return too_small_; }

  private:
    bool too_small_ = false;
    bool full_ = true;
    std::uint64_t drawn_ = ~0ull;
};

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
    // Waits up to timeout_ms for input and queues its keys' codes; a resize
    // redraws at once. Keys typed during a wait are kept for later, as the
    // PC's keyboard buffer kept them. False when nothing came.
    bool pump(int timeout_ms);
    // A key's codes queued for getkey; while the notice is up, only Esc.
    void queue(const std::vector<int>& codes);

    bool active_ = false;
    DrawPlan plan_;
    std::deque<int> pending_; // decoded codes not yet delivered
#ifdef _WIN32
    void measure();

    void* in_ = nullptr;       // the console's input
    void* original_ = nullptr; // the screen buffer that was active
    void* buffer_ = nullptr;   // the form's own
    unsigned long in_mode_ = 0;
    unsigned long cursor_size_ = 25;
    bool cursor_visible_ = true;
    unsigned short attributes_ = 7;
    int width_ = 0, height_ = 0; // what of the buffer the window shows
#else
    void draw_cell(int col, int row, const Cell& cell);
    int pair_for(int fg, int bg);
    RawRead read_raw(int timeout_ms);

    ::screen* term_ = nullptr;
    bool utf8_ = true;
    int colors_ = 0;
    int pairs_used_ = 0;
    short pair_of_[16][8] = {};
    std::optional<RawRead> leftover_; // a read that starts the next key
    std::array<Cell, 80 * 25> shadow_{};
#endif
};

struct TerminalError {
    std::string message;
};

} // namespace pager
