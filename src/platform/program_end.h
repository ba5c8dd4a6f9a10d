// The one way the program ends: an exception that unwinds to main(), whose
// owners then restore the terminal, release the port and flush files. Signals
// only set a flag; the next port access, wait or key read turns it into the
// same unwinding, so the terminal is restored outside the signal handler.
//
// While a transfer with the pager runs, the first signal is held instead: the
// transfer sees it between two words and stops the bus safely itself (see
// link.h). A second signal ends the run at the next port access.
#pragma once

#include <csignal>
#include <string>

namespace pager {

struct ProgramExit {
    int status;
    // One line for stderr once the terminal is restored, or empty.
    std::string message = {};
};

[[noreturn]] void program_end(int status);

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// the first file the program opens (the pager's memory, the log) can never
// become its standard output or error and take in its own lines. Reads and
// writes on it fail as on the closed descriptor: results that go nowhere
// are still reported as not written. Call it
// first in main(), before anything is opened. False, with a line on stderr
// when there is one, when /dev/null cannot be opened.
bool open_closed_standard_descriptors();

// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the run with status 128 + signal.
// SIGPIPE and SIGXFSZ are ignored: a write to a pipe whose reader has gone,
// or past the file-size limit, fails with an error that the writer reports.
// On Windows the console's events stand in: Ctrl+C (SIGINT), Ctrl+Break
// (SIGBREAK) and the console closed, the user logging off or the system
// shutting down (hangup_signal); for those Windows ends the process once the
// handler returns, so the handler waits for the run to stop safely first.
void install_signal_handlers();
// The signal a lost terminal counts as: SIGHUP (on Windows, its number).
inline constexpr int hangup_signal = 1;
// "SIGTERM" for SIGTERM (on Windows "Ctrl+C", "Ctrl+Break", "the console
// closing").
std::string signal_name(int sig);
// The end signal `sig` came (async-signal-safe): the first one is kept.
void note_end_signal(int sig);
#ifdef _WIN32
// The console control handler's work for one event (CTRL_C_EVENT ...):
// nonzero when it was handled. For the tests, which cannot close a console.
int console_event(unsigned long event);
// The form's console: while `input` is set, a Ctrl+C that reaches the handler
// (wine sends it there even with processed input off) is put back into that
// input as the key it is on the form; nullptr ends that.
void set_ctrl_c_key_input(void* input);
// Last resort on a crash: the console input's mode and the screen buffer to
// make active again (nullptr: nothing to restore).
void save_console_state(void* input, unsigned long input_mode, void* screen_buffer);
#endif
// 0, or the (first) signal that asked the program to end.
int pending_signal();
void clear_pending_signal();
// A lost terminal: the same way out as SIGHUP.
void note_hangup();
// A lost terminal, now: noted, then the run ends (ProgramExit).
[[noreturn]] void end_by_hangup();
// Throws ProgramExit{128 + signal} when a signal is pending, unless signals
// are held and this is the first one.
void poll_signals_slow();
inline void poll_signals() {
    extern volatile std::sig_atomic_t g_pending_signal;
    if (g_pending_signal) poll_signals_slow();
}

// Holds the first end signal for the lifetime of the object (nestable): port
// accesses do not throw for it, so the holder can finish what it is doing and
// stop at a safe point. A second signal is not held.
class SignalHold {
  public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// The end signals kept from arriving for the lifetime of the object: one
// that comes meanwhile waits, then acts as ever. Around a USB exchange: a
// signal in its wait would break it off as a failure (the adapter taken for
// gone) after its bytes had gone out, and the stop's EWDS would never follow.
class EndSignalsDeferred {
  public:
    EndSignalsDeferred();
    ~EndSignalsDeferred();
    EndSignalsDeferred(const EndSignalsDeferred&) = delete;
    EndSignalsDeferred& operator=(const EndSignalsDeferred&) = delete;
};

// Last resort on a crash: put the terminal back to the state saved here.
void save_terminal_state(int fd);
void set_crash_reset_sequence(const char* seq); // bytes written to fd on a crash
// Called first on a crash (async-signal-safe work only): lets the port back
// end put the data lines low and release the port.
void set_crash_hook(void (*hook)());
// For the systems' crash handlers (async-signal-safe): the hook, when one
// is set, and the bytes to write ("" for none).
void run_crash_hook();
const char* crash_reset_sequence();

} // namespace pager
