// The one way the program ends: an exception that unwinds to main(), whose
// owners then restore the terminal, release the port and flush files. Signals
// only set a flag; the next port access, wait or key read turns it into the
// same unwinding, so the terminal is restored outside the signal handler.
#pragma once

#include <csignal>

namespace pager {

struct ProgramExit {
    int status;
};

[[noreturn]] void program_end(int status);

// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the run with status 128 + signal.
void install_signal_handlers();
// 0, or the signal that asked the program to end.
int pending_signal();
void clear_pending_signal();
// Throws ProgramExit{128 + signal} when a signal is pending.
void poll_signals_slow();
inline void poll_signals() {
    extern volatile std::sig_atomic_t g_pending_signal;
    if (g_pending_signal) poll_signals_slow();
}

// Last resort on a crash: put the terminal back to the state saved here.
void save_terminal_state(int fd);
void set_crash_reset_sequence(const char* seq); // bytes written to fd on a crash
// Called first on a crash (async-signal-safe work only): lets the port back
// end put the data lines low and release the port.
void set_crash_hook(void (*hook)());

} // namespace pager
