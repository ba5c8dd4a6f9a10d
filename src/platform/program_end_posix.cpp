#include "platform/program_end.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace pager {

static_assert(hangup_signal == SIGHUP);

namespace {
struct termios saved_termios;
int saved_fd = -1;

void on_end_signal(int sig) {
    note_end_signal(sig);
}

void on_crash(int sig) {
    run_crash_hook();
    if (saved_fd >= 0) {
        if (const char* seq = crash_reset_sequence(); seq[0]) {
            ssize_t r = write(saved_fd, seq, std::strlen(seq));
            (void)r;
        }
        tcsetattr(saved_fd, TCSANOW, &saved_termios);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}
} // namespace

std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

bool open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, since those below are open.
        // Opened the wrong way round, so that it still acts closed: a result
        // written to it fails (EBADF) and is reported as lost, as before.
        const int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (null == fd) continue;
        if (null >= 0) close(null);
        if (fcntl(2, F_GETFD) != -1) {
            static const char line[] = "pagerprog: cannot open /dev/null for a closed standard "
                                       "descriptor; start pagerprog with 0, 1 and 2 open\n";
            ssize_t r = write(2, line, sizeof line - 1);
            (void)r;
        }
        return false;
    }
    return true;
}

namespace {
sigset_t mask_before_deferral;
int deferrals = 0; // nested: the outermost restores the mask
} // namespace

EndSignalsDeferred::EndSignalsDeferred() {
    if (deferrals++ > 0) return;
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&ends, s);
    pthread_sigmask(SIG_BLOCK, &ends, &mask_before_deferral);
}

EndSignalsDeferred::~EndSignalsDeferred() {
    if (--deferrals > 0) return;
    pthread_sigmask(SIG_SETMASK, &mask_before_deferral, nullptr);
}

void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocking read returns and sees the flag
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaction(s, &sa, nullptr);
    // Blocked by whoever started us, these would never reach the program.
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&ends, s);
    sigprocmask(SIG_UNBLOCK, &ends, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s : {SIGPIPE, SIGXFSZ})
        sigaction(s, &ignore, nullptr);
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &crash, nullptr);
}

void save_terminal_state(int fd) {
    if (tcgetattr(fd, &saved_termios) == 0) saved_fd = fd;
}

} // namespace pager
