/*
 * Pushes a whole buffer through the kernel's partial writes, and checks what kind of file a name
 * already refers to.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pager {

int write_all(int fd, const void* data, std::size_t size, off_t at) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = at < 0 ? ::write(fd, p + done, size - done)
                                 : ::pwrite(fd, p + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero-byte write sets no errno, and returning a stale 0 would read as success.
            if (n == 0) errno = ENOSPC;
            return errno;
        }
        done += std::size_t(n);
    }
    return 0;
}

bool exists_not_regular(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links; a missing name gives false.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace pager
