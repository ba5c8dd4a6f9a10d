#include "platform/folders.h"

#include <cstdlib>
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32.h"

namespace pager {

const char* const no_state_home =
    "neither XDG_STATE_HOME nor LOCALAPPDATA names a folder, and Windows gives none; set "
    "LOCALAPPDATA";
const char* const state_home_fix = "; make it a folder, or set XDG_STATE_HOME to one";

namespace {
// The variable when it names an absolute folder (as Windows sets it for each
// user), else the known folder, made when missing.
std::string user_folder(const char* variable, const KNOWNFOLDERID& id) {
    if (const char* value = absolute_folder(std::getenv(variable))) return value;
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK) out = win32::utf8(path);
    CoTaskMemFree(path);
    return out;
}
} // namespace

const char* absolute_folder(const char* value) {
    if (!value) return nullptr;
    const bool drive = std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':' &&
                       (value[2] == '\\' || value[2] == '/');
    const bool share =
        (value[0] == '\\' || value[0] == '/') && (value[1] == '\\' || value[1] == '/');
    return drive || share ? value : nullptr;
}

std::string home_folder() {
    return user_folder("USERPROFILE", FOLDERID_Profile);
}

// XDG_CONFIG_HOME and XDG_STATE_HOME, when set to an absolute folder, win
// here as on POSIX: a user of a POSIX shell on Windows keeps one place.
std::string config_home() {
    if (const char* xdg = absolute_folder(std::getenv("XDG_CONFIG_HOME"))) return xdg;
    return user_folder("APPDATA", FOLDERID_RoamingAppData);
}

std::string state_home() {
    if (const char* xdg = absolute_folder(std::getenv("XDG_STATE_HOME"))) return xdg;
    return user_folder("LOCALAPPDATA", FOLDERID_LocalAppData);
}

} // namespace pager
