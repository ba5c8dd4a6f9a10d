// File work the program does in several places: whole writes that survive
// signals, and the look at a name before a file is made there.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace pager {

// All `size` bytes written, again after a signal (EINTR); at offset `at`
// (pwrite) when it is not negative. 0, or the errno of the failure (ENOSPC
// for a write that took nothing), which errno also holds then.
int write_all(int fd, const void* data, std::size_t size, off_t at = -1);

// The name holds a device, FIFO or folder: an open would wait for a reader
// or a rename replace it with a plain file, so such a name is refused.
bool exists_not_regular(const std::string& path);

} // namespace pager
