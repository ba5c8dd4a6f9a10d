// What the Windows files of the platform layer share: names are UTF-8 inside
// the program and UTF-16 at Windows' calls, and Windows' error codes become
// the errno values the rest of the program names. Windows builds only.
#pragma once

#include <string>

namespace pager::win32 {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);
// The errno for a GetLastError() code (EIO for one without its own).
int errno_of(unsigned long error);
// errno_of(GetLastError()), also left in errno.
int last_errno();
// The console's input or output (L"CONIN$", L"CONOUT$") to read and write,
// also where the standard streams are redirected: its HANDLE, or
// INVALID_HANDLE_VALUE when the run has no console.
void* open_console(const wchar_t* name);

} // namespace pager::win32
