/*
 * Turns the backup folder into a list of memory copies, newest first. A file is judged twice:
 * parse_backup_name takes stamp, address and number out of its name, then read_backup opens it and
 * checks the file itself before its bytes become words. backup_names filters and sorts by name
 * without opening a file, and read_backups joins these steps once the folder has passed its own
 * checks. A file that fails read_backup becomes a line in the result and does not end the listing.
 */
#include "commands/backups.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "hw/hardware.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "platform/calendar.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/parse.h"

namespace pager {

namespace {
bool digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string quoted(const std::string& path) {
    return "'" + printable(path) + "'";
}
} // namespace

std::string read_backup(const Folder& folder, const std::string& name, Words& words) {
    const int fd = folder.open_read(name);
    if (fd < 0) return errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    // The checks ask the open descriptor, not the name, so they hold for the very file read below
    // even if the name is given to another meanwhile.
    const FileInfo f = descriptor_info(fd);
    std::string why;
    image_file::Bytes bytes{};
    if (f.error) {
        why = std::strerror(f.error);
    } else if (f.kind != FileInfo::Kind::regular) {
        why = "not a regular file";
    } else if (f.links != 1) {
        // Another name of the same file may be a memory being changed.
        why = "a file of " + std::to_string(f.links) + " links";
    } else if (!f.private_to_us) {
        why = "not the user's own, or others may write to it";
    } else if (f.size != hw::bytes) {
        why = std::to_string(f.size) + " bytes, not 512";
    } else {
        // One read may return fewer bytes than asked for, so the loop goes on from `got`. A return
        // of 0 before 512 bytes means the file shrank after its size was checked.
        std::size_t got = 0;
        while (got < bytes.size()) {
            const long n = read_some(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "shorter than 512 bytes";
                break;
            }
            got += std::size_t(n);
        }
    }
    close_file(fd);
    // `words` is written only on success; after a refusal it holds what the caller put there.
    if (why.empty()) image_file::words_of_bytes(bytes, words);
    return why;
}

std::optional<BackupName> parse_backup_name(const std::string& name) {
    // YYYYMMDD-HHMMSSZ-A<address|none>[-N].bin
    if (name.size() < 23 || !name.ends_with(".bin")) return std::nullopt;
    // The shortest name is 23 characters: a stamp of 16, "-A", one digit and ".bin". The fixed
    // positions below rely on that length having been checked first.
    const std::string date = name.substr(0, 8), time = name.substr(9, 6);
    if (!digits(date) || name[8] != '-' || !digits(time) || name.compare(15, 3, "Z-A") != 0)
        return std::nullopt;
    // From "20240131-235959Z-A1234-2.bin" this keeps "1234-2"; the dash then splits it into
    // address 1234 and number 2.
    std::string rest = name.substr(18, name.size() - 18 - 4);
    BackupName b;
    b.stamp = name.substr(0, 16);
    if (const std::size_t dash = rest.find('-'); dash != std::string::npos) {
        const std::string n = rest.substr(dash + 1);
        // At most four digits keep stoi in range. A leading zero, and below it the number 1, are
        // refused because save_backup writes neither: the first file has no number at all.
        if (!digits(n) || n.size() > 4 || n[0] == '0') return std::nullopt;
        b.number = std::stoi(n);
        if (b.number < 2) return std::nullopt;
        rest.resize(dash);
    }
    if (rest != "none") {
        // The digit count is limited before stoul, so the conversion cannot overflow. "0" itself
        // passes, but "012" does not, which leaves each address a single spelling.
        if (!digits(rest) || rest.size() > 7 || (rest.size() > 1 && rest[0] == '0'))
            return std::nullopt;
        const unsigned long a = std::stoul(rest);
        if (a > highest_address) return std::nullopt;
        b.address = std::uint32_t(a);
    }
    // std::tm counts years from 1900 and months from 0: 20240131 becomes 124, 0 and 31.
    std::tm tm{};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(6, 2));
    tm.tm_hour = std::stoi(time.substr(0, 2));
    tm.tm_min = std::stoi(time.substr(2, 2));
    tm.tm_sec = std::stoi(time.substr(4, 2));
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return std::nullopt;
    b.when = utc_moment(tm);
    return b;
}

std::vector<std::pair<std::string, BackupName>> backup_names(const Folder& folder,
                                                             std::optional<std::uint32_t> address) {
    std::vector<std::pair<std::string, BackupName>> named;
    for (const std::string& name : folder.names()) {
        auto b = parse_backup_name(name);
        // Comparing the optionals also drops backups named "none" when an address is asked for;
        // without one they stay in.
        if (!b || (address && b->address != address)) continue;
        named.emplace_back(name, *b);
    }
    // Stamps have a fixed width, so comparing them as text orders them by time. The number is
    // compared as an integer, which puts -10 before -9 in this descending order.
    std::sort(named.begin(), named.end(), [](const auto& x, const auto& y) {
        return std::tie(x.second.stamp, x.second.number) >
               std::tie(y.second.stamp, y.second.number);
    });
    return named;
}

std::optional<Problem> read_backups(BackupFolder& out, std::optional<std::uint32_t> address) {
    out = {};
    out.path = backups_folder();
    if (out.path.empty()) return Problem{std::string("no backups folder: ") + no_state_home};
    // The listing makes no folder: none there is no backup yet.
    const FileInfo there = link_info(out.path);
    // A missing folder is a success with `exists` false and empty lists, and it returns before
    // open_path is called.
    if (there.kind == FileInfo::Kind::missing && !there.error) return std::nullopt;
    if (there.kind != FileInfo::Kind::folder)
        return Problem{there.error ? "cannot look at the backup folder " + quoted(out.path) + ": " +
                                         std::strerror(there.error)
                                   : "backup folder " + quoted(out.path) +
                                         " is not a folder (a link or a file?); remove it so a "
                                         "private one can be made"};
    Folder folder;
    bool making = false;
    if (const int e = folder.open_path(out.path, making))
        return Problem{"cannot open the backup folder " + quoted(out.path) + ": " +
                       std::strerror(e)};
    // Files someone else could have put there are no copies of the user's pagers.
    if (!folder.private_to_us())
        return Problem{"backup folder " + quoted(out.path) +
                       " belongs to someone else or others may write to it; remove it, or chmod "
                       "700 it"};
    // Set only after the privacy check, and true even if the folder turns out to hold no backup.
    out.exists = true;
    for (auto& [name, b] : backup_names(folder, address)) {
        Backup backup{name, b, {}};
        if (std::string why = read_backup(folder, name, backup.words); !why.empty())
            out.skipped.push_back(join_path(out.path, name) + " is no backup (" + why + ")");
        else
            out.backups.push_back(std::move(backup));
    }
    return std::nullopt;
}

} // namespace pager
