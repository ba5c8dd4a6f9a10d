/*
 * Keeps the first end signal in a flag and turns it into a ProgramExit when the program next
 * polls. A hold delays that until a second signal comes. The crash hook and reset bytes are only
 * stored here for the crash handlers to use.
 */
#include "platform/program_end.h"

#include <cstring>

namespace pager {

volatile std::sig_atomic_t g_pending_signal = 0;

namespace {
volatile std::sig_atomic_t signal_count = 0; // end signals since the last clear
int hold_depth = 0;
char crash_seq[256] = "";
void (*volatile crash_hook)() = nullptr;
} // namespace

void note_end_signal(int sig) {
    if (!g_pending_signal) g_pending_signal = sig;
    // Stops at 2, which is enough to tell a second signal from the first.
    if (signal_count < 2) signal_count = signal_count + 1;
}

void program_end(int status) {
    throw ProgramExit{status};
}

int pending_signal() {
    return g_pending_signal;
}
void clear_pending_signal() {
    g_pending_signal = 0;
    signal_count = 0;
}

void note_hangup() {
    note_end_signal(hangup_signal);
}

void end_by_hangup() {
    note_hangup();
    poll_signals();
    // Under a hold the poll returns on a first signal, so this throw still ends the run.
    throw ProgramExit{128 + hangup_signal};
}

void poll_signals_slow() {
    int sig = g_pending_signal;
    if (!sig || (hold_depth > 0 && signal_count < 2)) return;
    if (hold_depth > 0)
        throw ProgramExit{128 + sig, "stopped at once by a second signal in the middle of a "
                                     "transfer: the pager may hold a partial image and be "
                                     "left write-enabled; write it again"};
    throw ProgramExit{128 + sig};
}

SignalHold::SignalHold() {
    ++hold_depth;
}
SignalHold::~SignalHold() {
    --hold_depth;
}

void set_crash_reset_sequence(const char* seq) {
    // strncpy adds no terminator when seq fills the space, hence the next line; longer sequences
    // are cut to 255 bytes.
    std::strncpy(crash_seq, seq, sizeof crash_seq - 1);
    crash_seq[sizeof crash_seq - 1] = 0;
}

void set_crash_hook(void (*hook)()) {
    crash_hook = hook;
}

void run_crash_hook() {
    if (crash_hook) crash_hook();
}

const char* crash_reset_sequence() {
    return crash_seq;
}

} // namespace pager
