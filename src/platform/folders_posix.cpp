/*
 * Finds the user's configuration and state folders: an absolute path in the XDG variable wins,
 * else a fixed subfolder of the home folder is used, and an empty string tells the caller there is
 * neither.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pager {

const char* const no_state_home = "neither XDG_STATE_HOME nor HOME names a folder; set HOME";
const char* const state_home_fix = "; make it a folder, or set XDG_STATE_HOME to one";

const char* absolute_folder(const char* value) {
    return value && value[0] == '/' ? value : nullptr;
}

std::string home_folder() {
    if (const char* home = absolute_folder(std::getenv("HOME"))) return home;
    // Reached when HOME is unset, empty or relative. The user id may have no entry, and its folder
    // must be absolute too.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && absolute_folder(pw->pw_dir))
        return pw->pw_dir;
    return {};
}

std::string config_home() {
    if (const char* xdg = absolute_folder(std::getenv("XDG_CONFIG_HOME"))) return xdg;
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string state_home() {
    if (const char* xdg = absolute_folder(std::getenv("XDG_STATE_HOME"))) return xdg;
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.local/state";
}

} // namespace pager
