/*
 * Looks for the home folder in the environment first, then in the passwd database, with one test
 * for both.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pager {

const char* absolute_folder(const char* value) {
    // An empty value fails too.
    return value && value[0] == '/' ? value : nullptr;
}

std::string home_folder() {
    if (const char* home = absolute_folder(std::getenv("HOME"))) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && absolute_folder(pw->pw_dir))
        return pw->pw_dir;
    return {};
}

} // namespace pager
