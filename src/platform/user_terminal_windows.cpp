/*
 * Asks questions on the console itself, even where the standard streams are redirected. ask()
 * opens the console on first use, drops input typed earlier, writes the prompt and collects one
 * line. It waits in 50 ms steps so that poll_signals() runs between them.
 */
#include "platform/user_terminal.h"

#include <io.h>
#include <windows.h>

#include "platform/program_end.h"
#include "platform/win32.h"

namespace pager {

// GetConsoleMode fails on a file or pipe handle, so its success is the test; the mode itself is
// not used.
bool is_terminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

UserTerminal::~UserTerminal() {
    if (in_) CloseHandle(in_);
    if (out_) CloseHandle(out_);
}

bool UserTerminal::open() {
    // in_ and out_ are set together, so in_ speaks for both. A failed attempt leaves them null,
    // and the next call tries again.
    if (in_) return true;
    HANDLE in = win32::open_console(L"CONIN$");
    HANDLE out = win32::open_console(L"CONOUT$");
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return false;
    }
    in_ = in;
    out_ = out;
    return true;
}

std::optional<std::string> UserTerminal::ask(const std::string& question) {
    if (!open()) return std::nullopt;
    HANDLE in = static_cast<HANDLE>(in_);
    FlushConsoleInputBuffer(in);
    const std::wstring q = win32::wide(question + " ");
    DWORD put = 0;
    if (!WriteConsoleW(static_cast<HANDLE>(out_), q.data(), DWORD(q.size()), &put, nullptr))
        end_by_hangup();
    // The console's own line editing: one line, echoed, ended by Enter.
    std::wstring line;
    for (;;) {
        poll_signals();
        const DWORD ready = WaitForSingleObject(in, 50);
        if (ready == WAIT_FAILED) end_by_hangup();
        if (ready != WAIT_OBJECT_0) continue;
        wchar_t c = 0;
        DWORD got = 0;
        if (!ReadConsoleW(in, &c, 1, &got, nullptr)) end_by_hangup();
        if (got == 0) {
            poll_signals(); // Ctrl+C ends a line read with nothing
            continue;
        }
        if (c == L'\x1a') // Ctrl+Z: the console's end of input
            return line.empty() ? std::nullopt : std::optional<std::string>(win32::utf8(line));
        // Enter arrives as CR and LF: the CR is skipped and the LF ends the line.
        if (c == L'\r') continue;
        if (c == L'\n') return win32::utf8(line);
        line += c;
    }
}

} // namespace pager
