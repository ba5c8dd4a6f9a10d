// Folders named by the environment. As the XDG base directory rules say, a
// relative HOME or XDG_*_HOME is no folder at all: it would name one under
// whatever the working directory happens to be. On Windows the user's
// application data folders stand in (%APPDATA%, %LOCALAPPDATA%) where no
// XDG_*_HOME is set.
#pragma once

#include <string>

namespace pager {

// The value when it names an absolute folder, else null.
const char* absolute_folder(const char* value);

// $HOME when absolute, else the home folder of the user's passwd entry;
// empty when neither is one.
std::string home_folder();

// The folder the configuration's "pagerprog" folder is in: $XDG_CONFIG_HOME,
// else ~/.config; on Windows %APPDATA%. Empty when none is known.
std::string config_home();
// The folder of the backups' "pagerprog" folder: $XDG_STATE_HOME, else
// ~/.local/state; on Windows %LOCALAPPDATA%. Empty when none is known.
std::string state_home();
// Why state_home() is empty, and how to point it elsewhere after a line
// naming its folder.
extern const char* const no_state_home;
extern const char* const state_home_fix;

// The backups' folder and the configuration file as --help names them
// (string literals, for its texts).
#ifdef _WIN32
#define PAGERPROG_BACKUPS_SHOWN "%LOCALAPPDATA%\\pagerprog\\backups\\"
#define PAGERPROG_CONFIG_SHOWN "%APPDATA%\\pagerprog\\pagerprog.conf"
#else
#define PAGERPROG_BACKUPS_SHOWN "${XDG_STATE_HOME:-$HOME/.local/state}/pagerprog/backups/"
#define PAGERPROG_CONFIG_SHOWN "${XDG_CONFIG_HOME:-$HOME/.config}/pagerprog/pagerprog.conf"
#endif
// `path` is a file of `folder`: one of its entries by any name (a hard link
// or a symbolic link to one counts), or, when nothing is there yet, a file
// that would be made in it.
bool file_of_folder(const std::string& path, const std::string& folder);
// Where the pager backups are kept: state_home()/pagerprog/backups (or empty).
std::string backups_folder();
// "" or the line refusing `path` as a file the run changes (`what`: "-o
// names", "memory file"): a file of the backups folder, which holds the copies
// that undo writes and is never changed.
std::string refuse_backup_file(const std::string& what, const std::string& path);

} // namespace pager
