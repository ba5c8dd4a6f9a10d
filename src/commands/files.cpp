/*
 * Moves pager images, profile text and backups between memory and disk. Reading goes through one
 * bounded reader, after which images are decoded into words and profiles are handed on as text. An
 * image is written to a temporary file that is then renamed over the target, while a backup gets a
 * new name in a private folder, reached by descriptors, unless the address's newest backup already
 * holds the same bytes. Failures come back as text or a Problem, and system errors are worded from
 * errno, so each message has to be built before another call can change it.
 */
#include "commands/files.h"
#include "hw/hardware.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "image/image_file.h"
#include "image/layout.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/parse.h"

namespace pager {

namespace {
std::string quoted(const std::string& path) {
    return "'" + printable(path) + "'";
}

// Takes errno as it stands at the call, so it must come before any close or unlink on the failure
// path.
std::string os_error(const std::string& what, const std::string& path) {
    return what + " " + quoted(path) + ": " + std::strerror(errno);
}

// Reads a whole regular file of at most `limit` bytes.
std::optional<Problem> read_file(const std::string& path, std::string& out, std::size_t limit,
                                 const char* kind, const char* too_large_fix) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the check below then turns both away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Problem{os_error(std::string("cannot open ") + kind, path)};
    struct stat st {};
    // The descriptor is examined, not the path, so the file checked is the file read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Problem{std::string(kind) + " " + quoted(path) + " is not a regular file",
                       ExitStatus::usage};
    }
    out.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Worded before the close, which may overwrite errno.
            std::string e = os_error(std::string("cannot read ") + kind, path);
            ::close(fd);
            return Problem{e};
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
        // Checked after each chunk, so `out` passes the limit by at most one buffer, whatever the
        // file's size. A file of exactly `limit` bytes is accepted; on refusal `out` keeps what
        // was read so far.
        if (out.size() > limit) {
            ::close(fd);
            return Problem{std::string(kind) + " " + quoted(path) + " is larger than " +
                               std::to_string(limit) + " bytes" + too_large_fix,
                           ExitStatus::usage};
        }
    }
    ::close(fd);
    return std::nullopt;
}

// Creates every missing folder of an absolute path, mode 0700.
bool make_folders(const std::string& path) {
    std::string sofar;
    // Starting at 1 steps over the leading slash: "/home/u/.local" makes "/home", then "/home/u",
    // then the whole path.
    std::size_t i = 1;
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        sofar = path.substr(0, slash);
        // EEXIST also comes back when a plain file has the name; save_backup finds that out when
        // it opens the result with O_DIRECTORY.
        if (!sofar.empty() && ::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
        i = slash + 1;
    }
    return true;
}

// One folder below `dirfd`, created if missing, entered without following a
// link; it must be ours and writable by nobody else.
int enter_private(int dirfd, const char* name, const std::string& shown, std::string& error) {
    // An existing folder is fine here, since its owner and mode are checked once it is open. The
    // descriptor returned is the caller's to close; -1 means `error` is set.
    if (::mkdirat(dirfd, name, 0700) != 0 && errno != EEXIST) {
        error = os_error("cannot create the backup folder", shown);
        return -1;
    }
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link or a plain file at the name shows up as one of these two codes, and gets advice
        // in place of the bare system message.
        error = errno == ELOOP || errno == ENOTDIR
                    ? "backup folder " + quoted(shown) +
                          " is not a folder (a link or a file?); remove it so a private one can be "
                          "made"
                    : os_error("cannot open the backup folder", shown);
        return -1;
    }
    struct stat st {};
    // 022 picks the write bits of group and others: 0755 passes, 0775 leaves 020 and is refused.
    // Being readable by others is no ground for refusal.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022)) {
        ::close(fd);
        error = "backup folder " + quoted(shown) +
                " belongs to someone else or others may write to it; remove it, or chmod 700 it";
        return -1;
    }
    return fd;
}

// A backup's name after its time stamp ("-A123.bin", "-A123-2.bin") read
// against the address's `suffix` ("-A123"): 1, or the number after it; 0
// when the name is no backup of that address.
int backup_number(const std::string& name, const std::string& suffix) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bin") != 0) return 0;
    const std::string rest = name.substr(0, name.size() - 4);
    if (rest == suffix) return 1;
    // The dash must follow the whole suffix, so "-A1234.bin" is not taken for a backup of "-A123",
    // while "-A123-2.bin" leaves "2".
    if (rest.rfind(suffix + "-", 0) != 0) return 0;
    const std::string num = rest.substr(suffix.size() + 1);
    // Digits only and at most four of them, so stoi cannot throw; that still covers 1000, the
    // highest number save_backup gives out.
    if (num.empty() || num.size() > 4 || num.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(num);
}

// The newest backup in `dirfd` of the address named by `suffix` ("-A123"),
// when it holds exactly `bytes`: its name, else "".
std::string newest_backup_holding(int dirfd, const std::string& suffix,
                                  const image_file::Bytes& bytes) {
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // `dirfd` stays open for the openat below and for the caller. The two share one read position,
    // so a second listing through the same `dirfd` would not start at the beginning.
    const int fd = ::dup(dirfd);
    if (fd < 0) return {};
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    // A name starts with its time stamp (YYYYMMDD-HHMMSSZ, 16 characters),
    // so the newest has the greatest stamp, then the greatest number.
    std::string newest, newest_stamp;
    int newest_n = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 17 || name[16] != '-') continue;
        const std::string stamp = name.substr(0, 16);
        const int n = backup_number(name.substr(16), suffix);
        if (n == 0) continue;
        // Stamps have a fixed width with the largest unit first, so comparing them as text orders
        // them by time. The number is compared as an integer, which puts 10 after 9.
        if (stamp > newest_stamp || (stamp == newest_stamp && n > newest_n)) {
            newest = name;
            newest_stamp = stamp;
            newest_n = n;
        }
    }
    ::closedir(dir);
    // Only the newest backup counts: a pager that went from contents A to B and back to A gets a
    // third file, so the latest backup shows its latest state.
    if (newest.empty()) return {};
    const int file =
        ::openat(dirfd, newest.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return {};
    struct stat st {};
    // The spare byte makes a file that grew after the fstat read as longer than hw::bytes, and so
    // not match. A short or failed read is no match either, which costs just one more backup.
    std::array<unsigned char, hw::bytes + 1> held{};
    ssize_t got = -1;
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(hw::bytes))
        got = ::read(file, held.data(), held.size());
    ::close(file);
    if (got != ssize_t(hw::bytes) || !std::equal(bytes.begin(), bytes.end(), held.begin()))
        return {};
    return newest;
}

std::string state_home() {
    if (const char* xdg = absolute_folder(std::getenv("XDG_STATE_HOME"))) return xdg;
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.local/state";
}
} // namespace

// A format given in `how` wins over the one the file's name suggests. `out` and `notes` are
// touched only once decoding has succeeded.
std::optional<Problem> load_image(const std::string& path, Words& out, const ImageFormat& how,
                                  std::vector<std::string>* notes) {
    // A HEX or S-record file of the 512 bytes runs to some 1.5 KB; a file
    // with long header records or blank lines to a few more.
    std::string text;
    if (auto problem = read_file(path, text, 1 << 16, "image file",
                                 "; a pager image holds 512 bytes (256 words, as read -o writes "
                                 "them), raw or as Intel HEX or S-record"))
        return problem;
    const image_file::Format format = how.format.value_or(image_file::format_of_name(path));
    const image_file::Decoded d = image_file::decode(text, format, how.order);
    if (!d.error.empty())
        return Problem{image_file::refusal(printable(path), d), ExitStatus::usage};
    if (notes)
        for (const std::string& n : d.notes)
            notes->push_back(printable(path) + ": " + n);
    image_file::words_of_bytes(d.memory, out);
    return std::nullopt;
}

bool is_image_file(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto ends_in = [&](std::string_view end) { return name.ends_with(end); };
    // An answer other than bin means the name itself marks an image. A bin answer without the
    // ".bin" ending settles nothing, so the ending ".profile" and then the file's size decide.
    if (ends_in(".bin") || image_file::format_of_name(name) != image_file::Format::bin) return true;
    if (ends_in(".profile")) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == hw::bytes;
}

std::string save_image(const std::string& path, const Words& words, const ImageFormat& how) {
    std::string folder = ".";
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // Until the rename, a file already at `path` stays as it was, so a failed write does not
    // damage it.
    std::string tmp_name = folder + "/.pagerprog-image-XXXXXX";
    std::vector<char> tmp(tmp_name.begin(), tmp_name.end());
    // mkostemp replaces the X's in place, so it needs a writable buffer ending in a null
    // character.
    tmp.push_back('\0');
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return os_error("cannot write an image next to", path);
    const std::string bytes = image_file::encode(
        image_file::bytes_of_words(words), how.format.value_or(image_file::format_of_name(path)),
        how.order.value_or(image_file::ByteOrder::le));
    // The data is synced before the rename, so the name is not switched to contents the disk has
    // yet to accept. The new file has mode 0600, whatever the mode of the one it replaces.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, bytes.data(), bytes.size()) == 0 &&
              ::fsync(fd) == 0;
    std::string error = ok ? std::string() : os_error("cannot write image file", path);
    // close can report a write error that came late; testing `ok` keeps an earlier error's message
    // from being overwritten.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = os_error("cannot write image file", path);
    }
    if (ok && ::rename(tmp.data(), path.c_str()) != 0) {
        ok = false;
        error = os_error("cannot put the image in place as", path);
    }
    if (!ok) ::unlink(tmp.data());
    return error;
}

std::optional<Problem> load_text(const std::string& path, std::string& out, std::size_t limit) {
    return read_file(
        path, out, limit, "profile",
        "; a profile holds one key = value line per field (pagerprog show prints one)");
}

// On success the result is empty and `path` names the backup, new or already there; on failure
// `path` is empty and the result says why.
std::string save_backup(const Words& words, std::time_t when, std::string& path,
                        bool* held_already) {
    path.clear();
    if (held_already) *held_already = false;
    const std::string base = state_home();
    if (base.empty()) return "no backup: neither XDG_STATE_HOME nor HOME names a folder; set HOME";
    const char* fix = "; make it a folder, or set XDG_STATE_HOME to one";
    if (!make_folders(base)) return os_error("no backup: cannot create", base) + fix;
    int basefd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (basefd < 0) return os_error("no backup: cannot open", base) + fix;
    std::string error;
    int appfd = enter_private(basefd, "pagerprog", base + "/pagerprog", error);
    ::close(basefd);
    if (appfd < 0) return "no backup: " + error;
    const std::string folder = base + "/pagerprog/backups";
    int dirfd = enter_private(appfd, "backups", folder, error);
    ::close(appfd);
    if (dirfd < 0) return "no backup: " + error;

    std::tm tm{};
    ::gmtime_r(&when, &tm);
    char stamp[32];
    // The stamp is in UTC, so a change of time zone or summer time does not upset the order
    // newest_backup_holding relies on.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &tm);
    // Words 0 and 1 of a blank pager (or another model) hold no pager address.
    const std::uint32_t a = unpack_address(words[0], words[1]);
    const std::string suffix = "-A" + (a <= highest_address ? std::to_string(a) : "none");
    const std::string stem = std::string(stamp) + suffix;
    const auto bytes = image_file::bytes_of_words(words);
    // Blank pagers hold no address: each is a pager of its own, kept apart.
    if (a <= highest_address) {
        const std::string same = newest_backup_holding(dirfd, suffix, bytes);
        if (!same.empty()) {
            ::close(dirfd);
            path = folder + "/" + same;
            if (held_already) *held_already = true;
            return {};
        }
    }
    // O_EXCL refuses a name already taken, so no backup is overwritten. Backups of one address
    // within the same second become stem.bin, stem-2.bin and so on, up to stem-1000.bin.
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".bin";
        int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = os_error("no backup: cannot create", folder + "/" + name);
            break;
        }
        bool ok = write_all(fd, bytes.data(), bytes.size()) == 0 && ::fsync(fd) == 0;
        if (!ok) error = os_error("no backup: cannot write", folder + "/" + name);
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = os_error("no backup: cannot write", folder + "/" + name);
        }
        // A partly written file is removed, or it would stand as the newest backup of this
        // address.
        if (!ok) {
            ::unlinkat(dirfd, name.c_str(), 0);
            break;
        }
        path = folder + "/" + name;
        break;
    }
    ::close(dirfd);
    // Other ways out of the loop set `path` or `error`, so both being empty means all 1000 names
    // were taken.
    if (path.empty() && error.empty())
        error = "no backup: 1000 backups named " + stem + " already; move some away";
    return error;
}

} // namespace pager
