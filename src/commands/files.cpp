/*
 * Loads and saves the files a command works on: images, profile text and the backups of a pager's
 * memory. Reading goes through read_file, which bounds the size before anything is decoded.
 * save_image writes beside its target and then replaces it, while save_backup creates a new
 * numbered file and leaves existing ones alone. Both backup functions enter the folder through
 * open_backups, and check_backup_folder tries a write there without keeping the file. Errors come
 * back as text built from errno, so its value has to survive until the message is made.
 */
#include "commands/files.h"
#include "commands/backups.h"
#include "hw/hardware.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image_file.h"
#include "image/layout.h"
#include "platform/calendar.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/parse.h"

namespace pager {

namespace {
std::string quoted(const std::string& path) {
    return "'" + printable(path) + "'";
}

// Reads errno at the time of the call: a caller that has done other work since the failure puts
// the saved error back first.
std::string os_error(const std::string& what, const std::string& path) {
    return what + " " + quoted(path) + ": " + std::strerror(errno);
}

// Reads a whole regular file of at most `limit` bytes.
std::optional<Problem> read_file(const std::string& path, std::string& out, std::size_t limit,
                                 const char* kind, const char* too_large_fix) {
    int fd = open_file(path, OpenAs::read);
    if (fd < 0) return Problem{os_error(std::string("cannot open ") + kind, path)};
    // Asked of the descriptor, so it describes the file actually opened. The status is `usage`
    // because the path names the wrong kind of thing; failures to open or read keep the default
    // status.
    if (descriptor_info(fd).kind != FileInfo::Kind::regular) {
        close_file(fd);
        return Problem{std::string(kind) + " " + quoted(path) + " is not a regular file",
                       ExitStatus::usage};
    }
    out.clear();
    char buf[4096];
    for (;;) {
        const long n = read_some(fd, buf, sizeof buf);
        if (n < 0) {
            // The message is built before close_file, which could change errno.
            std::string e = os_error(std::string("cannot read ") + kind, path);
            close_file(fd);
            return Problem{e};
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
        // Tested after each block, so `out` never grows more than one 4096-byte buffer past the
        // limit, whatever size the file has. A file of exactly `limit` bytes is accepted.
        if (out.size() > limit) {
            close_file(fd);
            return Problem{std::string(kind) + " " + quoted(path) + " is larger than " +
                               std::to_string(limit) + " bytes" + too_large_fix,
                           ExitStatus::usage};
        }
    }
    close_file(fd);
    return std::nullopt;
}

// One folder in `parent`, created if missing, entered without following a
// link; it must be ours and writable by nobody else.
bool enter_private(Folder& folder, const Folder& parent, const char* name, std::string& error) {
    const std::string shown = join_path(parent.path(), name);
    bool making = false;
    if (const int e = folder.enter(parent, name, making)) {
        // os_error takes its reason from errno, while enter returns the error as its value.
        errno = e;
        error = making                       ? os_error("cannot create the backup folder", shown)
                : e == ELOOP || e == ENOTDIR ? "backup folder " + quoted(shown) +
                                                   " is not a folder (a link or a file?); remove "
                                                   "it so a private one can be made"
                                             : os_error("cannot open the backup folder", shown);
        return false;
    }
    // Checked on the folder now entered rather than on its path, and also when it has only just
    // been made.
    if (!folder.private_to_us()) {
        error = "backup folder " + quoted(shown) +
                " belongs to someone else or others may write to it; remove it, or chmod 700 it";
        return false;
    }
    return true;
}

// The newest backup in `folder` of `address`, when it holds exactly `bytes`:
// its name, else "".
std::string newest_backup_holding(const Folder& folder, std::uint32_t address,
                                  const image_file::Bytes& bytes) {
    // The list is newest first, so only the front is compared. If a memory went from one content
    // to another and back, the older equal copy does not count and a new one is kept, so the
    // newest backup still shows the last state.
    const auto named = backup_names(folder, address);
    if (named.empty()) return {};
    // A newest backup that cannot be read counts as no match, which makes save_backup write a new
    // file.
    Words held{};
    if (!read_backup(folder, named.front().first, held).empty() ||
        image_file::bytes_of_words(held) != bytes)
        return {};
    return named.front().first;
}
} // namespace

std::optional<Problem> load_image(const std::string& path, Words& out, const ImageFormat& how,
                                  std::vector<std::string>* notes) {
    // A HEX or S-record file of the 512 bytes runs to some 1.5 KB; a file
    // with long header records or blank lines to a few more.
    std::string text;
    if (auto problem = read_file(path, text, 1 << 16, "image file",
                                 "; a pager image holds 512 bytes (256 words, as read -o writes "
                                 "them), raw or as Intel HEX or S-record"))
        return problem;
    // A format given by the caller wins over the one the file's name suggests; the byte order is
    // passed on as given, even when it is absent.
    const image_file::Format format = how.format.value_or(image_file::format_of_name(path));
    const image_file::Decoded d = image_file::decode(text, format, how.order);
    if (!d.error.empty())
        return Problem{image_file::refusal(printable(path), d), ExitStatus::usage};
    if (notes)
        for (const std::string& n : d.notes)
            notes->push_back(printable(path) + ": " + n);
    // Reached only once decoding succeeded, so `out` is unchanged whenever a Problem is returned.
    image_file::words_of_bytes(d.memory, out);
    return std::nullopt;
}

bool is_image_file(const std::string& path) {
    // Lower case makes "PAGER.BIN" count like "pager.bin". The cast is needed because tolower is
    // undefined for negative char values, which bytes beyond ASCII can be.
    std::string name = name_of(path);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto ends_in = [&](std::string_view end) { return name.ends_with(end); };
    // The name decides first, so a missing file called x.bin still counts as an image.
    if (ends_in(".bin") || image_file::format_of_name(name) != image_file::Format::bin) return true;
    if (ends_in(".profile")) return false;
    // Any other name is judged by the file: a regular one of exactly 512 bytes is taken as an
    // image, a missing one is not.
    const FileInfo f = path_info(path);
    return f.kind == FileInfo::Kind::regular && f.size == hw::bytes;
}

std::string save_image(const std::string& path, const Words& words, const ImageFormat& how) {
    // The temporary file lies in the target's own folder because a rename works only within one
    // file system. Until replace_file succeeds, a file already at `path` keeps its content.
    std::string tmp = join_path(folder_of(path), ".pagerprog-image-XXXXXX");
    int fd = create_temp(tmp); // mode 0600
    if (fd < 0) return os_error("cannot write an image next to", path);
    const std::string bytes = image_file::encode(
        image_file::bytes_of_words(words), how.format.value_or(image_file::format_of_name(path)),
        how.order.value_or(image_file::ByteOrder::le));
    int err = write_all(fd, bytes.data(), bytes.size());
    // Synced before the rename, so that the final name does not come to stand for data still
    // unwritten when the power fails.
    if (!err) err = sync_file(fd);
    // The close runs in the initializer, whatever happened before; its result counts only if there
    // was no earlier error, so the first failure is the one reported.
    if (const int closed = close_file(fd); !err) err = closed;
    std::string error;
    if (err) {
        errno = err;
        error = os_error("cannot write image file", path);
    } else if ((err = replace_file(tmp, path)) != 0) {
        errno = err;
        error = os_error("cannot put the image in place as", path);
    }
    // Covers a failed write as well as a failed replacement. The message is complete by now, so a
    // change of errno here does no harm.
    if (err) remove_file(tmp);
    return error;
}

std::optional<Problem> load_text(const std::string& path, std::string& out, std::size_t limit) {
    return read_file(
        path, out, limit, "profile",
        "; a profile holds one key = value line per field (pagerprog show prints one)");
}

namespace {
// The backups folder entered, every missing folder of it made: "" or the
// line naming the problem and the fix.
std::string open_backups(Folder& folder) {
    const std::string base = state_home();
    if (base.empty()) return "no backup: " + std::string(no_state_home);
    const char* fix = state_home_fix;
    Folder base_folder, app;
    // Set by open_path, it tells a failure to create a folder from a failure to open one, and so
    // picks the wording below.
    bool making = false;
    if (const int e = base_folder.open_path(base, making)) {
        errno = e;
        return os_error(making ? "no backup: cannot create" : "no backup: cannot open", base) + fix;
    }
    std::string error;
    // The two folders are entered one from the other instead of by one long path, so that each
    // goes through enter_private's checks for links, owner and permissions.
    if (!enter_private(app, base_folder, "pagerprog", error)) return "no backup: " + error;
    if (!enter_private(folder, app, "backups", error)) return "no backup: " + error;
    return {};
}
} // namespace

bool is_blank(const Words& words) {
    return std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return w == 0xFFFF; });
}

std::string check_backup_folder() {
    Folder folder;
    if (std::string e = open_backups(folder); !e.empty()) return e;
    // A folder that takes no new file, or a disk too full for one, is found
    // now: a file of a backup's size is written, synced and removed again.
    const std::string name = ".pagerprog-check";
    int fd = folder.create_private(name);
    // Only one retry: if the name is taken again after the removal, the error is reported.
    if (fd < 0 && errno == EEXIST) { // left by a run that was killed
        folder.remove(name);
        fd = folder.create_private(name);
    }
    if (fd < 0) return os_error("no backup: cannot create a file in", folder.path());
    const std::string bytes(hw::bytes, '\xFF');
    int err = write_all(fd, bytes.data(), bytes.size());
    if (!err) err = sync_file(fd);
    if (const int closed = close_file(fd); !err) err = closed;
    // Removed whether or not the write worked. The outcome is already in `err`, and errno is set
    // again from it below, since the removal may have changed it.
    folder.remove(name);
    if (!err) return {};
    errno = err;
    return os_error("no backup: cannot write a file in", folder.path());
}

std::string save_backup(const Words& words, std::time_t when, std::string& path,
                        bool* held_already) {
    // On return either `path` names the backup, new or already held, and the result is "", or
    // `path` is empty and the result says why.
    path.clear();
    if (held_already) *held_already = false;
    Folder folder;
    std::string error = open_backups(folder);
    if (!error.empty()) return error;

    const std::tm tm = utc_time(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &tm);
    // Words 0 and 1 of a blank pager (or another model) hold no pager address.
    const std::uint32_t a = unpack_address(words[0], words[1]);
    // Gives "-A1234" for address 1234 and "-Anone" for a value above highest_address, the two
    // forms parse_backup_name reads back.
    const std::string suffix = "-A" + (a <= highest_address ? std::to_string(a) : "none");
    const std::string stem = std::string(stamp) + suffix;
    const auto bytes = image_file::bytes_of_words(words);
    // Blank pagers hold no address: each is a pager of its own, kept apart.
    if (a <= highest_address) {
        const std::string same = newest_backup_holding(folder, a, bytes);
        if (!same.empty()) {
            // The newest backup of this address already holds these bytes, so no file is written
            // and the caller gets the existing one's path.
            path = join_path(folder.path(), same);
            if (held_already) *held_already = true;
            return {};
        }
    }
    // The first file has no number, the next of the same second and address gets "-2", and so on
    // up to "-1000", which still fits the four digits parse_backup_name accepts.
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".bin";
        const std::string shown = join_path(folder.path(), name);
        int fd = folder.create_private(name);
        // create_private fails on a name that exists, so a backup is not overwritten; the next
        // number is tried. Any other error ends the loop.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = os_error("no backup: cannot create", shown);
            break;
        }
        int err = write_all(fd, bytes.data(), bytes.size());
        if (!err) err = sync_file(fd);
        if (const int closed = close_file(fd); !err) err = closed;
        if (err) {
            errno = err;
            error = os_error("no backup: cannot write", shown);
            // A partly written file would carry a valid backup name, so it is taken away again.
            // The message comes first because it needs errno.
            folder.remove(name);
            break;
        }
        path = shown;
        break;
    }
    // Both are empty only when the loop ran out, with each of the 1000 names taken.
    if (path.empty() && error.empty())
        error = "no backup: 1000 backups named " + stem + " already; move some away";
    return error;
}

} // namespace pager
