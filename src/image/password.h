// Where the pager's password word comes from: the environment variable
// PAGERPROG_PASSWORD, else "password = ..." in the config file, else 0x3D94.
// The value is a secret: no message ever contains it. The config file's
// lines, which other settings share, are read here too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pager {

inline constexpr const char* password_variable = "PAGERPROG_PASSWORD";

// The config file as found on disk.
struct ConfigFile {
    enum class State { missing, read, unreadable };
    std::string path; // empty when no directory is known for it
    State state = State::missing;
    std::string contents; // when read
    std::string problem;  // when unreadable: why (e.g. "Permission denied")
};

// One line of the config file that is not blank or a comment: "KEY =
// VALUE" (`setting`, both trimmed) or a line without '='.
struct ConfigLine {
    int number = 0; // from 1
    bool setting = false;
    std::string key, value;
};
// The file's lines that say something (a UTF-8 byte-order mark, CR LF ends,
// '#' and ';' comments allowed).
std::vector<ConfigLine> config_lines(const ConfigFile& file);
// The settings the file may hold: the password here, the default adapter
// (`adapter`, `pins`) and the ids the adapter search also counts (`search`)
// with the command line's options, and whether the form reads the pager
// before its first key (`read-at-start`).
inline constexpr std::array<const char*, 5> config_keys{"password", "adapter", "pins", "search",
                                                        "read-at-start"};

struct PasswordResult {
    std::optional<std::uint32_t> value; // set when good
    std::string error;                  // one line naming the source; set when bad
};

// pagerprog/pagerprog.conf in the configuration's folder (platform/folders.h:
// ${XDG_CONFIG_HOME:-$HOME/.config}, on Windows %APPDATA%); empty when no
// folder is known.
std::string password_file_path();

// The decision alone, from the variable's value (null when unset) and the file.
PasswordResult resolve_password(const char* variable, const ConfigFile& file);

// Reads the file at path (missing, read or unreadable).
ConfigFile read_config_file(const std::string& path);

// The config file of this run, as found on disk.
ConfigFile load_config_file();

// The environment and the file of this run.
PasswordResult load_password();

} // namespace pager
