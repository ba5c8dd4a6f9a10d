#include "platform/arguments.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32.h"

namespace pager {

std::vector<std::string> program_arguments(int argc, char** argv) {
    for (std::FILE* f : {stdin, stdout, stderr})
        _setmode(_fileno(f), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i)
        out.push_back(win32::utf8(wide[i]));
    LocalFree(wide);
    return out;
}

} // namespace pager
