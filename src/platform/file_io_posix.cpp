/*
 * Carries out the file calls on POSIX descriptors and hands failures up as errno values. The three
 * info calls pass their stat result through info_of, and the read and write calls start again when
 * a signal interrupts them. Folder owns the descriptor of an open folder and works on names
 * relative to it, so its calls still reach the same folder after a rename; path_ is kept beside it
 * for callers and for the paths of folders entered below it.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pager {

namespace {
// Must run straight after the stat call, while errno is still that call's. Every failure leaves
// the kind missing; `error` stays 0 only for ENOENT, which is how a caller tells an absent name
// from one that could not be looked at.
FileInfo info_of(int result, const struct stat& st) {
    FileInfo f;
    if (result != 0) {
        if (errno != ENOENT) f.error = errno;
        return f;
    }
    f.kind = S_ISREG(st.st_mode)   ? FileInfo::Kind::regular
             : S_ISDIR(st.st_mode) ? FileInfo::Kind::folder
             : S_ISLNK(st.st_mode) ? FileInfo::Kind::link
                                   : FileInfo::Kind::other;
    f.size = std::uint64_t(st.st_size);
    f.id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    f.links = std::uint64_t(st.st_nlink);
    // st_blocks counts units of 512 bytes: a sparse file of 4096 bytes with no blocks gives 0 >=
    // 4096, so false.
    f.allocated = std::uint64_t(st.st_blocks) * 512 >= f.size;
    // 022 is the write bits of group and others: mode 0644 passes, 0664 does not.
    f.private_to_us = st.st_uid == ::geteuid() && !(st.st_mode & 022);
    return f;
}
} // namespace

FileInfo path_info(const std::string& path) {
    struct stat st {};
    const int r = ::stat(path.c_str(), &st);
    return info_of(r, st);
}

FileInfo link_info(const std::string& path) {
    struct stat st {};
    const int r = ::lstat(path.c_str(), &st);
    return info_of(r, st);
}

FileInfo descriptor_info(int fd) {
    struct stat st {};
    const int r = ::fstat(fd, &st);
    return info_of(r, st);
}

int open_file(const std::string& path, OpenAs how) {
    switch (how) {
    case OpenAs::read:
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    case OpenAs::read_write:
        return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    case OpenAs::create_private:
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    case OpenAs::append:
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      0644);
    }
    errno = EINVAL;
    return -1;
}

int close_file(int fd) {
    // Not repeated after EINTR: Linux has released the descriptor by then, and a second close
    // could hit a file opened since.
    return ::close(fd) == 0 ? 0 : errno;
}

long read_some(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

long read_at(int fd, void* data, std::size_t size, std::uint64_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

long write_some(int fd, const void* data, std::size_t size, long long at) {
    for (;;) {
        const ssize_t n = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

int sync_file(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int truncate_file(int fd, std::uint64_t size) {
    return ::ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
}

int lock_file(int fd) {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int allocate_file(int fd, std::uint64_t size) {
    // Mode 0 also grows the file to `size` when it is shorter. EOPNOTSUPP counts as success, since
    // the file system has no way to reserve.
    if (::fallocate(fd, 0, 0, off_t(size)) == 0 || errno == EOPNOTSUPP) return 0;
    return errno;
}

int create_temp(std::string& name) {
    // The new name is written into the string's own buffer, so the caller reads it from `name`
    // afterwards.
    return ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
}

int replace_file(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a" gives "/" rather than an empty string, and "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // The descriptor has one owner: without this the destructor of `other` would close it under
    // the new one.
    other.fd_ = -1;
    other.path_.clear();
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

int Folder::open_path(const std::string& path, bool& making) {
    making = true;
    // Every missing folder of the absolute path, mode 0700.
    std::size_t i = 1;
    // For "/a/b" the passes make "/a" and then "/a/b". Starting at 1 steps over the leading slash,
    // and the end of the string counts as a last slash.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        const std::string sofar = path.substr(0, slash);
        // EEXIST is accepted whatever holds the name; if that is no folder, a later mkdir below it
        // or the final open fails.
        if (!sofar.empty() && ::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        i = slash + 1;
    }
    making = false;
    return open_existing(path);
}

int Folder::open_existing(const std::string& path) {
    // Symbolic links are followed here, unlike in enter().
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure returns before anything is changed, so a folder already held stays open.
    if (fd < 0) return errno;
    *this = Folder();
    fd_ = fd;
    path_ = path;
    return 0;
}

int Folder::enter(const Folder& parent, const std::string& name, bool& making) {
    making = true;
    // Made relative to the parent's descriptor, not its path. An existing name of any kind passes
    // here and is judged by the open below.
    if (::mkdirat(parent.fd_, name.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    making = false;
    const int fd =
        ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    *this = Folder();
    fd_ = fd;
    path_ = join_path(parent.path_, name);
    return 0;
}

bool Folder::private_to_us() const {
    const FileInfo f = descriptor_info(fd_);
    return f.kind == FileInfo::Kind::folder && f.private_to_us;
}

std::vector<std::string> Folder::names() const {
    std::vector<std::string> out;
    // closedir closes the descriptor its stream was given, so the stream gets a duplicate and fd_
    // stays open.
    const int fd = ::dup(fd_);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

int Folder::create_private(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int Folder::open_read(const std::string& name) const {
    // O_NONBLOCK keeps a FIFO under this name from holding up the open.
    return ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

void Folder::remove(const std::string& name) const {
    ::unlinkat(fd_, name.c_str(), 0);
}

} // namespace pager
