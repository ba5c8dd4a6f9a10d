#include "sim/memory_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"

namespace pager {

namespace {
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The blocks of the file, taken from the disk now: a full file system is
// refused at the start instead of failing a word in the middle of a write.
int allocate(int fd, std::size_t size) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_blocks * 512 >= off_t(size))
        return 0; // allocated already: leave the file alone
    int r = ::fallocate(fd, 0, 0, off_t(size));
    if (r == 0 || errno == EOPNOTSUPP) return 0; // the file system cannot tell in advance
    return errno;
}

// A new file, filled blank before anything uses it. O_EXCL: never clobbers a
// file that appeared meanwhile.
int create_blank(const std::string& path, std::size_t size, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            error = "cannot create memory file " + quoted(path) + ": " + std::strerror(errno);
        return -1;
    }
    const std::vector<std::uint8_t> blank(size, 0xFF);
    int err = write_all(fd, blank.data(), size, 0);
    if (err != 0 || (err = allocate(fd, size)) != 0) {
        error = "cannot write memory file " + quoted(path) + ": " + std::strerror(err);
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}
} // namespace

std::unique_ptr<MemoryFile> MemoryFile::open(const std::string& path, std::string& error,
                                             std::size_t size) {
    error.clear();
    bool created = false;
    // O_NONBLOCK: a FIFO of that name must not hang the start.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            error = "memory file " + quoted(path) +
                    " is a symbolic link to a file that does not exist; name the file itself";
            return nullptr;
        }
        fd = create_blank(path, size, error);
        if (fd >= 0) {
            created = true;
        } else if (error.empty()) { // created by someone else just now
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
    }
    if (fd < 0) {
        if (error.empty())
            error =
                "cannot open memory file " + quoted(path) + " for writing: " + std::strerror(errno);
        return nullptr;
    }
    auto refuse = [&](std::string why) -> std::unique_ptr<MemoryFile> {
        error = std::move(why);
        ::close(fd);
        if (created) ::unlink(path.c_str());
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse("cannot examine memory file " + quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("memory file " + quoted(path) + " is not a regular file");
    if (st.st_size != off_t(size))
        return refuse("memory file " + quoted(path) + " is " + std::to_string(st.st_size) +
                      " bytes; " +
                      (size == hw::bytes
                           ? "a pager memory file holds exactly " + std::to_string(size) + " (" +
                                 std::to_string(hw::words) + " words)"
                           : "the memory file of this part holds exactly " + std::to_string(size)) +
                      ": name a new file to start from a blank memory");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return refuse("memory file " + quoted(path) + " is in use by another pagerprog");
        return refuse("cannot lock memory file " + quoted(path) + ": " + std::strerror(errno));
    }
    if (int err = allocate(fd, size))
        return refuse("cannot allocate memory file " + quoted(path) +
                      " on its disk: " + std::strerror(err));
    std::unique_ptr<MemoryFile> file(new MemoryFile(fd, path, created, st.st_dev, st.st_ino, size));
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, file->bytes_.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot read memory file " + quoted(path) + ": " +
                    std::strerror(n < 0 ? errno : EIO);
            file->remove_if_created();
            return nullptr;
        }
        done += std::size_t(n);
    }
    return file;
}

bool MemoryFile::failed(std::string why) {
    if (fault_.empty()) fault_ = std::move(why);
    return false;
}

bool MemoryFile::check() {
    if (!fault_.empty()) return false;
    struct stat open_st {
    }, path_st{};
    if (::fstat(fd_, &open_st) != 0)
        return failed("memory file " + quoted(path_) +
                      " cannot be examined: " + std::strerror(errno));
    if (::stat(path_.c_str(), &path_st) != 0) {
        if (errno == ENOENT)
            return failed("memory file " + quoted(path_) +
                          " was removed during the run; the pager's last words are lost");
        return failed("memory file " + quoted(path_) +
                      " cannot be examined: " + std::strerror(errno));
    }
    if (path_st.st_dev != dev_ || path_st.st_ino != ino_)
        return failed("memory file " + quoted(path_) +
                      " was replaced by another file during the run; the pager's last "
                      "words are not in it");
    if (open_st.st_size != off_t(bytes_.size()))
        return failed("memory file " + quoted(path_) + " changed to " +
                      std::to_string(open_st.st_size) +
                      " bytes during the run; it no longer holds the pager's memory");
    return true;
}

bool MemoryFile::stored(std::size_t offset, std::size_t length) {
    if (!check()) return false;
    if (const int err = write_all(fd_, bytes_.data() + offset, length, off_t(offset)))
        return failed("cannot write word " + std::to_string(offset / length) + " to memory file " +
                      quoted(path_) + ": " + std::strerror(err));
    return true;
}

void MemoryFile::remove_if_created() {
    struct stat st {};
    // Only the file this run made, not one put in its place since.
    if (created_ && ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
    created_ = false;
}

MemoryFile::~MemoryFile() {
    ::close(fd_);
}

} // namespace pager
