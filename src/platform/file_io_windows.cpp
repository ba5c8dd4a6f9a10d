/*
 * Carries out the same file calls on Windows handles, wrapped as C runtime descriptors so that
 * callers see plain ints and errno. Names are widened at each system call, and failures go through
 * last_errno(), whose result is returned or left in errno. Calls with an offset go to the handle
 * beneath the descriptor, the others to the runtime. Folder holds no handle here: it is just a
 * path, joined with a name and looked up again on every call, and fd_ stays -1.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <windows.h>

#include "platform/win32.h"

namespace pager {

using win32::last_errno;
using win32::wide;

namespace {
bool separator(char c) {
    return c == '/' || c == '\\';
}

// CON, NUL, COM1 ... name devices in every folder, with any extension.
bool device_name(const std::string& path) {
    // The device namespace prefix, with either kind of slash, makes a device of whatever follows.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    std::string name = name_of(path);
    // Cut at the first dot, then trimmed and raised to capitals: "nul.tar.gz" becomes "NUL", and
    // "con .txt" becomes "con " and then "CON".
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
        name.pop_back();
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
        name == "CONOUT$")
        return true;
    // COM1 to COM9 and LPT1 to LPT9 match; COM0 fails the digit test and COM10 the length test.
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

// Leaves the handle open for its owner. `allocated` and `private_to_us` are not worked out here
// and keep their default of true.
FileInfo info_of_handle(HANDLE h, bool as_link) {
    FileInfo f;
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        f.kind = FileInfo::Kind::other;
        return f;
    }
    BY_HANDLE_FILE_INFORMATION i{};
    if (!GetFileInformationByHandle(h, &i)) {
        f.error = last_errno();
        return f;
    }
    // The link test comes first because a link to a folder carries the directory attribute too and
    // would otherwise be told as a folder.
    f.kind = as_link && (i.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileInfo::Kind::link
             : i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY                ? FileInfo::Kind::folder
                                                             : FileInfo::Kind::regular;
    // Windows gives the size in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The
    // file index below is joined the same way.
    f.size = std::uint64_t(i.nFileSizeHigh) << 32 | i.nFileSizeLow;
    f.id = {i.dwVolumeSerialNumber, std::uint64_t(i.nFileIndexHigh) << 32 | i.nFileIndexLow};
    f.links = i.nNumberOfLinks;
    return f;
}

FileInfo info_of_name(const std::string& path, bool as_link) {
    FileInfo f;
    // Device names are sorted out before any open, so looking at one never touches the device.
    if (device_name(path)) {
        f.kind = FileInfo::Kind::other;
        return f;
    }
    // CreateFileW opens a folder only with the backup flag. The reparse flag opens a link itself
    // instead of what it points to.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (as_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A missing name leaves error 0, as on POSIX; errno is read here as last_errno() has just
        // left it.
        if (last_errno() != ENOENT) f.error = errno;
        return f;
    }
    f = info_of_handle(h, as_link);
    CloseHandle(h);
    return f;
}

// The handle still belongs to the descriptor, so callers must not close it.
HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A CRT descriptor for a handle; the handle is closed when that fails.
int descriptor_of(HANDLE h, int flags) {
    // On success the descriptor owns the handle, and _close() ends both; CloseHandle must not be
    // called on it any more.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
}

// A file opened so that it can be renamed or removed while it is open, as
// on POSIX; not inherited (no security attributes asking for it).
int open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int crt) {
    HANDLE h = CreateFileW(wide(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Called for the errno it leaves, which open_file promises along with -1.
        last_errno();
        return -1;
    }
    return descriptor_of(h, crt);
}

// Splits a 64-bit offset into the two halves Windows wants: 1 << 62 gives Offset 0 and OffsetHigh
// 0x40000000.
OVERLAPPED at_offset(std::uint64_t at) {
    OVERLAPPED ov{};
    ov.Offset = DWORD(at & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(at >> 32);
    return ov;
}

// The part of a path that is no folder to make: "C:\", "\\server\share\", "\".
std::size_t root_length(const std::string& path) {
    // Walks past the server and share names by counting two more separators: "\\srv\sh\a" gives 9,
    // the length of "\\srv\sh\". Without the second separator the whole path is root.
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        std::size_t n = 2, parts = 0;
        while (n < path.size() && parts < 2) {
            if (separator(path[n])) ++parts;
            ++n;
        }
        return n;
    }
    // "C:\a" gives 3; "C:a", relative to the drive's current folder, gives 2.
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && separator(path[2]) ? 3 : 2;
    return path.empty() || !separator(path[0]) ? 0 : 1;
}

// A name already taken counts as success, even by a file, so callers check the kind afterwards.
int make_one_folder(const std::string& path) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return 0;
    const int e = last_errno();
    return e == EEXIST ? 0 : e;
}
} // namespace

FileInfo path_info(const std::string& path) {
    return info_of_name(path, false);
}

FileInfo link_info(const std::string& path) {
    return info_of_name(path, true);
}

FileInfo descriptor_info(int fd) {
    HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        FileInfo f;
        f.error = errno = EBADF;
        return f;
    }
    return info_of_handle(h, false);
}

int open_file(const std::string& path, OpenAs how) {
    switch (how) {
    case OpenAs::read:
        return open_handle(path, GENERIC_READ, OPEN_EXISTING, 0, _O_RDONLY);
    case OpenAs::read_write:
        return open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0, _O_RDWR);
    case OpenAs::create_private:
        // CREATE_NEW fails on any name taken, a link's included.
        return open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                           FILE_FLAG_OPEN_REPARSE_POINT, _O_RDWR);
    case OpenAs::append:
        // _O_APPEND makes the runtime move to the end before each _write(). That covers write_some
        // with a negative `at`; a write at an offset bypasses the runtime and lands where it is
        // told.
        return open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0, _O_RDWR | _O_APPEND);
    }
    errno = EINVAL;
    return -1;
}

int close_file(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

long read_some(int fd, void* data, std::size_t size) {
    // _read() returns an int, so a request is cut to 1 GiB to keep the count from overflowing it;
    // callers must take a short read as normal.
    return _read(fd, data, unsigned(std::min<std::size_t>(size, 1u << 30)));
}

// ReadFile with an offset on such a handle also moves the file position, so a plain read_some
// afterwards goes on from there.
long read_at(int fd, void* data, std::size_t size, std::uint64_t at) {
    OVERLAPPED ov = at_offset(at);
    DWORD got = 0;
    if (ReadFile(handle_of(fd), data, DWORD(std::min<std::size_t>(size, 1u << 30)), &got, &ov))
        return long(got);
    // With an offset given, a read starting at or past the end fails with this code; it is turned
    // into the 0 that read() gives.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    last_errno();
    return -1;
}

long write_some(int fd, const void* data, std::size_t size, long long at) {
    // Larger requests come back as a short count, and write_all asks again for the rest.
    const unsigned chunk = unsigned(std::min<std::size_t>(size, 1u << 30));
    if (at < 0) return _write(fd, data, chunk);
    OVERLAPPED ov = at_offset(std::uint64_t(at));
    DWORD put = 0;
    if (WriteFile(handle_of(fd), data, chunk, &put, &ov)) return long(put);
    last_errno();
    return -1;
}

int sync_file(int fd) {
    // FlushFileBuffers needs a handle with write access, so a file opened with OpenAs::read fails
    // here.
    return FlushFileBuffers(handle_of(fd)) ? 0 : last_errno();
}

int truncate_file(int fd, std::uint64_t size) {
    // _chsize_s returns the error number itself, so there is no errno to fetch.
    return _chsize_s(fd, static_cast<long long>(size));
}

int lock_file(int fd) {
    // One byte far past any memory file's end: another run's lock is seen,
    // while reads and writes of the 512 bytes stay free (Windows' locks bar
    // the bytes they cover).
    OVERLAPPED ov = at_offset(std::uint64_t(1) << 62);
    // Locks one byte and returns at once rather than waiting for a holder.
    if (LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &ov))
        return 0;
    const int e = last_errno();
    // A request reported as pending is taken as held too, so callers have one value to test for,
    // as with flock.
    return e == EWOULDBLOCK || GetLastError() == ERROR_IO_PENDING ? EWOULDBLOCK : e;
}

int allocate_file(int, std::uint64_t) {
    return 0; // NTFS takes a file of 512 bytes into its own record
}

int create_temp(std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // Keeps size() - 6 from wrapping below zero. The last six characters are replaced whatever
    // they are.
    if (name.size() < 6) {
        errno = EINVAL;
        return -1;
    }
    // Only a taken name is worth another try; any other failure returns at once, and after 100
    // taken names the caller gets EEXIST. `sizeof letters - 1` leaves out the closing NUL, giving
    // 36 characters to pick from.
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = letters[random() % (sizeof letters - 1)];
        const int fd = open_file(name, OpenAs::create_private);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int replace_file(const std::string& from, const std::string& to) {
    // Without the replace flag an existing `to` would make the move fail. Write-through holds the
    // return until the move has reached the disk.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return last_errno();
}

int remove_file(const std::string& path) {
    return DeleteFileW(wide(path).c_str()) ? 0 : last_errno();
}

std::string folder_of(const std::string& path) {
    const std::size_t root = root_length(path);
    std::size_t slash = path.find_last_of("/\\");
    // A last slash inside the root is no divider: "C:\a" gives "C:\", "C:a" gives "C:" and a bare
    // "a" gives ".".
    if (slash == std::string::npos || slash < root) {
        if (root > 0) return path.substr(0, root);
        return ".";
    }
    return slash + 1 == root ? path.substr(0, root) : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t root = root_length(path);
    // The name never starts inside the root: "C:a" has no slash and gives "a", while "\\srv\sh" is
    // all root and gives an empty name.
    const std::size_t from = slash == std::string::npos ? root : std::max(slash + 1, root);
    return path.substr(from);
}

std::string join_path(const std::string& folder, const std::string& name) {
    // A root such as "C:\" already ends in a separator, which must not be doubled.
    if (!folder.empty() && separator(folder.back())) return folder + name;
    return folder + "\\" + name;
}

// There is nothing to close, as this system's Folder never sets fd_.
Folder::~Folder() = default;

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.path_.clear();
}

Folder& Folder::operator=(Folder&& other) noexcept {
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.path_.clear();
    return *this;
}

int Folder::open_path(const std::string& path, bool& making) {
    making = true;
    // Every missing folder after the root.
    for (std::size_t i = root_length(path); i <= path.size(); ++i) {
        // A folder is made at each separator and at the end: "C:\a\b" makes "C:\a" and then
        // "C:\a\b".
        if (i < path.size() && !separator(path[i])) continue;
        const std::string sofar = path.substr(0, i);
        // The root itself is never made, so opening "C:\" creates nothing.
        if (sofar.size() > root_length(path))
            if (const int e = make_one_folder(sofar)) return e;
    }
    making = false;
    return open_existing(path);
}

int Folder::open_existing(const std::string& path) {
    const FileInfo f = path_info(path);
    // A missing name has error 0 and so comes back as ENOTDIR. On failure path_ keeps its old
    // value.
    if (f.kind != FileInfo::Kind::folder) return f.error ? f.error : ENOTDIR;
    path_ = path;
    return 0;
}

int Folder::enter(const Folder& parent, const std::string& name, bool& making) {
    const std::string path = join_path(parent.path_, name);
    making = true;
    if (const int e = make_one_folder(path)) return e;
    making = false;
    // Looks at the name itself, not through it, because make_one_folder also accepts a link that
    // was already there.
    const FileInfo f = link_info(path);
    if (f.kind == FileInfo::Kind::link) return ELOOP;
    if (f.kind != FileInfo::Kind::folder) return f.error ? f.error : ENOTDIR;
    path_ = path;
    return 0;
}

bool Folder::private_to_us() const {
    // Asks just that the path is still a folder and no link; no owner or access list is read.
    return link_info(path_).kind == FileInfo::Kind::folder;
}

std::vector<std::string> Folder::names() const {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(wide(join_path(path_, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    // FindFirstFileW has already filled in the first entry, so the body runs before the next one
    // is fetched.
    do {
        const std::string name = win32::utf8(found.cFileName);
        if (name != "." && name != "..") out.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

int Folder::create_private(const std::string& name) const {
    return open_file(join_path(path_, name), OpenAs::create_private);
}

int Folder::open_read(const std::string& name) const {
    // Never through a link: a link's own handle, refused as no regular file.
    return open_handle(join_path(path_, name), GENERIC_READ, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, _O_RDONLY);
}

void Folder::remove(const std::string& name) const {
    // The result is dropped: a file that cannot be removed stays, and the caller is not told.
    DeleteFileW(wide(join_path(path_, name)).c_str());
}

} // namespace pager
