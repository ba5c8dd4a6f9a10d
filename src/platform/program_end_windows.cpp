#include "platform/program_end.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace pager {

namespace {
int saved_fd = -1;
// How long a closed console's handler keeps the process: Windows ends it
// 5 s after the event whatever the handler does.
constexpr DWORD close_grace_ms = 4500;

std::atomic<HANDLE> ctrl_c_key_input{nullptr};
std::atomic<HANDLE> crash_input{nullptr}, crash_buffer{nullptr};
std::atomic<DWORD> crash_input_mode{0};

void on_crash(int sig) {
    run_crash_hook();
    if (HANDLE buffer = crash_buffer.load()) SetConsoleActiveScreenBuffer(buffer);
    if (HANDLE in = crash_input.load()) SetConsoleMode(in, crash_input_mode.load());
    if (const char* seq = crash_reset_sequence(); saved_fd >= 0 && seq[0]) {
        const int r = _write(saved_fd, seq, unsigned(std::strlen(seq)));
        (void)r;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
} // namespace

// Ctrl+C arrives on a thread of its own and only sets the flag: nothing
// breaks off a USB exchange, so there is nothing to defer.
EndSignalsDeferred::EndSignalsDeferred() = default;
EndSignalsDeferred::~EndSignalsDeferred() = default;

std::string signal_name(int sig) {
    switch (sig) {
    case SIGINT:
        return "Ctrl+C";
    case SIGBREAK:
        return "Ctrl+Break";
    case hangup_signal:
        return "the console closing";
    default:
        return "signal " + std::to_string(sig);
    }
}

// Runs on a thread of its own. Ctrl+C and Ctrl+Break are kept as SIGINT and
// SIGBREAK for the run to stop at its next port access or wait; after a
// closed console, a logoff or a shutdown Windows ends the process as soon as
// this returns, so it waits while the run stops itself (the run's end ends
// the process, this thread with it).
int console_event(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
        if (HANDLE in = ctrl_c_key_input.load()) {
            INPUT_RECORD r{};
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = TRUE;
            r.Event.KeyEvent.wRepeatCount = 1;
            r.Event.KeyEvent.wVirtualKeyCode = 'C';
            r.Event.KeyEvent.wVirtualScanCode = 0x2E;
            r.Event.KeyEvent.uChar.UnicodeChar = 3;
            r.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
            DWORD put = 0;
            if (WriteConsoleInputW(in, &r, 1, &put) && put == 1) return TRUE;
        }
        note_end_signal(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        note_end_signal(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        note_end_signal(hangup_signal);
        Sleep(close_grace_ms);
        return TRUE;
    default:
        return FALSE;
    }
}

namespace {
BOOL WINAPI on_console_event(DWORD event) {
    return console_event(event);
}
} // namespace

bool open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1 || errno != EBADF) continue;
        // As on POSIX: the lowest free descriptor, opened the wrong way round
        // so that it still acts closed.
        const int null = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
        if (null == fd) continue;
        if (null >= 0) _close(null);
        return false;
    }
    return true;
}

void install_signal_handlers() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
    for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGABRT})
        std::signal(s, on_crash);
}

void set_ctrl_c_key_input(void* input) {
    ctrl_c_key_input = static_cast<HANDLE>(input);
}

void save_console_state(void* input, unsigned long input_mode, void* screen_buffer) {
    crash_input = nullptr;
    crash_input_mode = input_mode;
    crash_buffer = static_cast<HANDLE>(screen_buffer);
    crash_input = static_cast<HANDLE>(input);
}

void save_terminal_state(int fd) {
    saved_fd = fd;
}

} // namespace pager
