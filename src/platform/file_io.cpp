/*
 * Builds two calls on the system layer: a loop that finishes partial writes, and a test for names
 * held by something other than a regular file.
 */
#include "platform/file_io.h"

#include <cerrno>

namespace pager {

int write_all(int fd, const void* data, std::size_t size, long long at) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // With `at` 100 and 200 bytes done, the next piece goes to 300; a negative `at` passes
        // through unchanged.
        const long n =
            write_some(fd, p + done, size - done, at < 0 ? at : at + static_cast<long long>(done));
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return errno;
        }
        done += std::size_t(n);
    }
    return 0;
}

bool exists_not_regular(const std::string& path) {
    const FileInfo f = path_info(path);
    return f.kind != FileInfo::Kind::missing && f.kind != FileInfo::Kind::regular;
}

} // namespace pager
