#include "sim/memory_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pager {

namespace {
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// A new file, filled blank before anything maps it. O_EXCL: never clobbers a
// file that appeared meanwhile.
int create_blank(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            error = "cannot create memory file " + quoted(path) + ": " + std::strerror(errno);
        return -1;
    }
    unsigned char blank[MemoryFile::size];
    std::memset(blank, 0xFF, sizeof blank);
    std::size_t done = 0;
    while (done < sizeof blank) {
        ssize_t n = ::write(fd, blank + done, sizeof blank - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write memory file " + quoted(path) + ": " +
                    std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        done += std::size_t(n);
    }
    return fd;
}
} // namespace

std::unique_ptr<MemoryFile> MemoryFile::open(const std::string& path, std::string& error) {
    error.clear();
    bool created = false;
    // O_NONBLOCK: a FIFO of that name must not hang the start.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = create_blank(path, error);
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
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse("cannot examine memory file " + quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("memory file " + quoted(path) + " is not a regular file");
    if (st.st_size != off_t(size))
        return refuse("memory file " + quoted(path) + " is " + std::to_string(st.st_size) +
                      " bytes; a pager memory file holds exactly 512 (256 words): name a new "
                      "file to start from a blank memory");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse("memory file " + quoted(path) + " is in use by another pagerprog");
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return refuse("cannot map memory file " + quoted(path) + ": " + std::strerror(errno));
    return std::unique_ptr<MemoryFile>(
        new MemoryFile(fd, static_cast<std::uint8_t*>(map), created));
}

MemoryFile::~MemoryFile() {
    ::msync(map_, size, MS_SYNC);
    ::munmap(map_, size);
    ::close(fd_);
}

} // namespace pager
