// The backups folder read back: every copy of a pager's memory the program
// kept (`YYYYMMDD-HHMMSSZ-A<address>[-N].bin`, see save_backup), found by its
// name, newest first. Reading only: no folder is made, no file changed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "platform/file_io.h"
#include "platform/problem.h"

namespace pager {

// What a backup's name says: when it was kept, of which address A (none for
// a memory that held no address), and its number among files of the same
// second and address (1 for the first).
struct BackupName {
    std::string stamp; // YYYYMMDD-HHMMSSZ, UTC
    std::time_t when = 0;
    std::optional<std::uint32_t> address;
    int number = 1;
};

// The name of a backup read; nothing when `name` is no backup's name.
std::optional<BackupName> parse_backup_name(const std::string& name);

// The names in `folder` that are backups (of address `address` only, when
// given), newest first: the greatest stamp, then the greatest number.
std::vector<std::pair<std::string, BackupName>>
backup_names(const Folder& folder, std::optional<std::uint32_t> address = std::nullopt);

// One backup read whole while it is a copy no run changes (a regular file
// of the user's, 512 bytes, with no other name): "" or why the file is none.
std::string read_backup(const Folder& folder, const std::string& name, Words& words);

struct Backup {
    std::string file; // the name within the folder
    BackupName name;
    Words words{};
};

struct BackupFolder {
    std::string path;            // "" when neither XDG_STATE_HOME nor HOME names a folder
    bool exists = false;         // no run has kept a backup yet when false
    std::vector<Backup> backups; // newest first
    // Files named as backups that are none (a link, not a regular file,
    // not 512 bytes, unreadable): one line each, naming the file.
    std::vector<std::string> skipped;
};

// The backups in the folder (of address `address` only, when given), newest
// first. The problem when the folder cannot be read or is not the user's
// own private folder (a planted file could be written to a pager).
std::optional<Problem> read_backups(BackupFolder& out,
                                    std::optional<std::uint32_t> address = std::nullopt);

} // namespace pager
