// The console closing while the form waits for a key, by a direct call of
// the console's control handler (wine in a terminal cannot close a window):
// the wait ends as a lost terminal ends it (status 129), and the console has
// its input mode, cursor and colours back. Run in a console; the result goes
// to the file named by the first argument ("ok" or what differs).
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/terminal.h"

using namespace pager;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 2;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), screen_out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode_before = 0, mode_after = 0;
    CONSOLE_CURSOR_INFO cursor_before{}, cursor_after{};
    CONSOLE_SCREEN_BUFFER_INFO info_before{}, info_after{};
    GetConsoleMode(in, &mode_before);
    GetConsoleCursorInfo(screen_out, &cursor_before);
    GetConsoleScreenBufferInfo(screen_out, &info_before);
    install_signal_handlers();
    std::string result;
    int status = -1;
    {
        TerminalConsole terminal;
        DWORD form_mode = 0;
        GetConsoleMode(in, &form_mode);
        if (form_mode & ENABLE_PROCESSED_INPUT) result += "processed input on in the form; ";
        set_console(&terminal);
        // The handler keeps its thread while the run stops (Windows ends the
        // process when it returns).
        std::thread([] {
            Sleep(300);
            console_event(CTRL_CLOSE_EVENT);
        }).detach();
        try {
            for (;;)
                getch();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        set_console(nullptr);
        terminal.shutdown(false);
    }
    GetConsoleMode(in, &mode_after);
    GetConsoleCursorInfo(screen_out, &cursor_after);
    GetConsoleScreenBufferInfo(screen_out, &info_after);
    if (status != 128 + hangup_signal) result += "status " + std::to_string(status) + "; ";
    if (mode_after != mode_before) result += "input mode not restored; ";
    if (cursor_after.bVisible != cursor_before.bVisible ||
        cursor_after.dwSize != cursor_before.dwSize)
        result += "cursor not restored; ";
    if (info_after.wAttributes != info_before.wAttributes) result += "colours not restored; ";
    std::fputs(result.empty() ? "ok\n" : (result + "\n").c_str(), out);
    std::fclose(out);
    ExitProcess(0);
}
