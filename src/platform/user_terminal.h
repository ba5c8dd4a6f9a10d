// The user's terminal beside standard input and output (which may be files
// or pipes): a batch asks its questions there. /dev/tty on POSIX; the
// console (CONIN$, CONOUT$) on Windows.
#pragma once

#include <optional>
#include <string>

namespace pager {

// Standard input (0), output (1) or error (2) is a terminal (a console).
bool is_terminal(int fd);

class UserTerminal {
  public:
    UserTerminal() = default;
    ~UserTerminal();
    UserTerminal(const UserTerminal&) = delete;
    UserTerminal& operator=(const UserTerminal&) = delete;

    // Opens it once; false when the run has none.
    bool open();
    // `question` and a space, then one line typed after it (keys typed
    // before are dropped); CR ends it as LF does. nullopt at the end of
    // input with nothing typed. A signal ends the wait as every wait
    // (ProgramExit); a terminal that went away ends the run as a hangup.
    std::optional<std::string> ask(const std::string& question);

  private:
    int fd_ = -1;
    [[maybe_unused]] void* in_ = nullptr; // Windows: the console's input and output handles
    [[maybe_unused]] void* out_ = nullptr;
};

} // namespace pager
