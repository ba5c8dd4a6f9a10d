// The files of the program, one seam for every system: names are UTF-8 text
// inside the program (wide only at Windows' own calls), descriptors are the C
// runtime's, and each call says what it is for rather than which flags it
// passes. file_io_posix.cpp and file_io_windows.cpp keep the systems' ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pager {

// Which file a name leads to: the device (on Windows the volume's serial)
// and the inode (the file index), so that two names of one file are told.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

struct FileInfo {
    // other: a device, FIFO or socket, or one of Windows' device names (CON,
    // NUL, COM1 ...) that are no file in any folder.
    enum class Kind { missing, regular, folder, link, other };
    Kind kind = Kind::missing;
    // The errno of a look that failed for another reason than a missing name.
    int error = 0;
    std::uint64_t size = 0;
    FileId id;
    std::uint64_t links = 0;
    // Its blocks are taken on the disk (a full disk cannot fail a write to it).
    bool allocated = true;
    // Owned by the user and writable by nobody else (Windows: the profile's
    // folders stand in for the owner and mode).
    bool private_to_us = true;
};

FileInfo path_info(const std::string& path); // through symbolic links
FileInfo link_info(const std::string& path); // a symbolic link itself
FileInfo descriptor_info(int fd);

// How open_file opens: never inherited by a child, never the controlling
// terminal, never waiting for a FIFO's writer, and byte for byte (no text
// mode on Windows).
enum class OpenAs {
    read,
    read_write,
    // A new file (EEXIST when the name is taken, even by a dangling link),
    // mode 0600: it may hold the pager's password word.
    create_private,
    // Appended to (and read), created with mode 0644 when missing.
    append,
};
// A descriptor, or -1 with errno set.
int open_file(const std::string& path, OpenAs how);
// 0, or the errno of the failure.
int close_file(int fd);
// What read() gives, again after a signal (EINTR): bytes read, 0 at the end,
// -1 with errno.
long read_some(int fd, void* data, std::size_t size);
// As read_some, at offset `at` without moving the file's position on POSIX.
long read_at(int fd, void* data, std::size_t size, std::uint64_t at);
// What one write() gives (pwrite at offset `at` when it is not negative),
// again after a signal: bytes written, possibly fewer than `size`, or -1
// with errno.
long write_some(int fd, const void* data, std::size_t size, long long at);

// All `size` bytes written, again after a signal (EINTR); at offset `at`
// (pwrite) when it is not negative. 0, or the errno of the failure (ENOSPC
// for a write that took nothing), which errno also holds then.
int write_all(int fd, const void* data, std::size_t size, long long at = -1);
// 0 or the errno: the file's bytes are on the disk (fsync).
int sync_file(int fd);
// 0 or the errno: the file cut (or grown) to `size` bytes.
int truncate_file(int fd, std::uint64_t size);
// 0; EWOULDBLOCK when another process holds the file; another errno when it
// cannot be locked. The lock goes with the descriptor.
int lock_file(int fd);
// 0 or the errno: `size` bytes taken on the disk now (0 as well where the
// file system cannot tell in advance).
int allocate_file(int fd, std::uint64_t size);

// A new file of mode 0600 named `name` with its last six characters (XXXXXX)
// replaced so that the name is new. A descriptor, or -1 with errno.
int create_temp(std::string& name);
// `from` renamed over `to` (replacing a file there at once, as rename
// does): 0 or the errno.
int replace_file(const std::string& from, const std::string& to);
// 0 or the errno.
int remove_file(const std::string& path);

// The name holds a device, FIFO or folder: an open would wait for a reader
// or a rename replace it with a plain file, so such a name is refused.
bool exists_not_regular(const std::string& path);

// The folder part of a path ("." for a bare name; "/" for one in the root)
// and the name after it; a path of the folder and a name in it.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);

// A folder entered without following a symbolic link, for files made inside
// it by name (the backups).
class Folder {
  public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at an absolute path, every missing folder of it made (mode
    // 0700). 0 or the errno; `making` as for enter().
    int open_path(const std::string& path, bool& making);
    // The folder at a path that is there, nothing made: 0 or the errno.
    int open_existing(const std::string& path);
    // `name` inside `parent`, made (mode 0700) when missing. 0 or the errno:
    // ELOOP or ENOTDIR when it is a link or no folder; `making` says whether
    // the failure came in making it or in entering it.
    int enter(const Folder& parent, const std::string& name, bool& making);
    bool is_open() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Owned by the user and writable by nobody else.
    bool private_to_us() const;
    // The names in it (no "." or ".."); empty when it cannot be listed.
    std::vector<std::string> names() const;
    // A descriptor of a file in it, never through a link: a new one of mode
    // 0600 (EEXIST when the name is taken), or one to read. -1 with errno.
    int create_private(const std::string& name) const;
    int open_read(const std::string& name) const;
    void remove(const std::string& name) const;

  private:
    int fd_ = -1; // POSIX: the folder itself, for the *at() calls
    std::string path_;
};

} // namespace pager
