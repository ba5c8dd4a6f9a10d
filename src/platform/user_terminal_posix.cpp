#include "platform/user_terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/program_end.h"

namespace pager {

bool is_terminal(int fd) {
    return ::isatty(fd) != 0;
}

UserTerminal::~UserTerminal() {
    if (fd_ >= 0) ::close(fd_);
}

bool UserTerminal::open() {
    if (fd_ < 0) fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0;
}

std::optional<std::string> UserTerminal::ask(const std::string& question) {
    if (!open()) return std::nullopt;
    (void)::tcflush(fd_, TCIFLUSH);
    const std::string q = question + " ";
    while (::write(fd_, q.data(), q.size()) < 0) {
        if (errno != EINTR) end_by_hangup();
        poll_signals();
    }
    std::string line;
    for (;;) {
        // A signal that came before the read would not interrupt it: wait
        // in short steps, looking at the signals each time.
        poll_signals();
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR) end_by_hangup();
        if (ready <= 0) continue;
        char c;
        ssize_t n = ::read(fd_, &c, 1);
        if (n < 0 && errno == EINTR) {
            poll_signals();
            continue;
        }
        if (n < 0) end_by_hangup();
        if (n == 0) {
            // End of input (Ctrl+D), or a hung-up terminal, which answers
            // nothing more at all.
            termios t{};
            if (::tcgetattr(fd_, &t) != 0) end_by_hangup();
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n' || c == '\r') return line;
        line += c;
    }
}

} // namespace pager
