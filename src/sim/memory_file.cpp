/*
 * Backs the simulated memory's cells with a file on disk. Opening finds or creates the file,
 * proves it fit to use, and reads it whole into a buffer that serves as the part's store. After
 * that the buffer is the working copy: the part changes a cell there first, then reports its
 * offset, and those bytes are written through to the same offset in the file. Before each write
 * the file is examined again, and the first fault sticks, so every later check or store fails too.
 */
#include "sim/memory_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace pager {

namespace {
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The blocks of the file, taken from the disk now: a full file system is
// refused at the start instead of failing a word in the middle of a write.
int allocate(int fd, std::size_t size) {
    if (descriptor_info(fd).allocated) return 0; // allocated already: leave the file alone
    return allocate_file(fd, size);
}

// A new file, filled blank before anything uses it. Made new: never clobbers
// a file that appeared meanwhile.
int create_blank(const std::string& path, std::size_t size, std::string& error) {
    int fd = open_file(path, OpenAs::create_private);
    if (fd < 0) {
        // An existing file leaves `error` empty, which tells open() to try opening that file
        // instead of giving up.
        if (errno != EEXIST)
            error = "cannot create memory file " + quoted(path) + ": " + std::strerror(errno);
        return -1;
    }
    const std::vector<std::uint8_t> blank(size, 0xFF);
    int err = write_all(fd, blank.data(), size, 0);
    // Both calls return 0 or an error number, so `err` holds whichever failed first; allocation is
    // tried only once the blank bytes are written.
    if (err != 0 || (err = allocate(fd, size)) != 0) {
        error = "cannot write memory file " + quoted(path) + ": " + std::strerror(err);
        close_file(fd);
        remove_file(path);
        return -1;
    }
    return fd;
}
} // namespace

// Until the MemoryFile exists, `fd` belongs to this function and each refusal must close it;
// afterwards the object owns it.
std::unique_ptr<MemoryFile> MemoryFile::open(const std::string& path, std::string& error,
                                             std::size_t size) {
    error.clear();
    // A write would change a backup, the copy that undoes it.
    if (error = refuse_backup_file("memory file", path); !error.empty()) return nullptr;
    bool created = false;
    // Never waiting: a FIFO of that name must not hang the start.
    int fd = open_file(path, OpenAs::read_write);
    if (fd < 0 && errno == ENOENT) {
        // Opening a link whose target is gone also gives ENOENT, so the link itself is looked at
        // before anything is created.
        if (link_info(path).kind == FileInfo::Kind::link) {
            error = "memory file " + quoted(path) +
                    " is a symbolic link to a file that does not exist; name the file itself";
            return nullptr;
        }
        fd = create_blank(path, size, error);
        if (fd >= 0) {
            created = true;
        } else if (error.empty()) { // created by someone else just now
            fd = open_file(path, OpenAs::read_write);
        }
    }
    if (fd < 0) {
        // An empty `error` means the last open_file() failed, and errno still holds its reason.
        if (error.empty())
            error =
                "cannot open memory file " + quoted(path) + " for writing: " + std::strerror(errno);
        return nullptr;
    }
    // Removes the file only if this call created it; a file that was already there stays.
    auto refuse = [&](std::string why) -> std::unique_ptr<MemoryFile> {
        error = std::move(why);
        close_file(fd);
        if (created) remove_file(path);
        return nullptr;
    };
    const FileInfo st = descriptor_info(fd);
    if (st.error)
        return refuse("cannot examine memory file " + quoted(path) + ": " +
                      std::strerror(st.error));
    if (st.kind != FileInfo::Kind::regular)
        return refuse("memory file " + quoted(path) + " is not a regular file");
    if (st.size != size)
        return refuse("memory file " + quoted(path) + " is " + std::to_string(st.size) +
                      " bytes; " +
                      (size == hw::bytes
                           ? "a pager memory file holds exactly " + std::to_string(size) + " (" +
                                 std::to_string(hw::words) + " words)"
                           : "the memory file of this part holds exactly " + std::to_string(size)) +
                      ": name a new file to start from a blank memory");
    // The lock comes before allocate(), so a file another run holds is refused before this one can
    // alter it.
    if (const int err = lock_file(fd)) {
        if (err == EWOULDBLOCK)
            return refuse("memory file " + quoted(path) + " is in use by another pagerprog");
        return refuse("cannot lock memory file " + quoted(path) + ": " + std::strerror(err));
    }
    if (int err = allocate(fd, size))
        return refuse("cannot allocate memory file " + quoted(path) +
                      " on its disk: " + std::strerror(err));
    // From here the destructor closes `fd`; calling refuse() below would close it twice.
    std::unique_ptr<MemoryFile> file(new MemoryFile(fd, path, created, st.id, size));
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so it resumes at `done`. A return of 0 means the
    // file ended early and sets no errno, hence EIO.
    while (done < size) {
        const long n = read_at(fd, file->bytes_.data() + done, size - done, done);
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

// Keeps the first reason only, and returns false so that callers can return its result directly.
bool MemoryFile::failed(std::string why) {
    if (fault_.empty()) fault_ = std::move(why);
    return false;
}

// Compares the open descriptor with whatever the path names now, since a removed or replaced file
// would still accept writes through the descriptor.
bool MemoryFile::check() {
    if (!fault_.empty()) return false;
    const FileInfo open_st = descriptor_info(fd_);
    if (open_st.error)
        return failed("memory file " + quoted(path_) +
                      " cannot be examined: " + std::strerror(open_st.error));
    const FileInfo path_st = path_info(path_);
    if (path_st.kind == FileInfo::Kind::missing) {
        if (!path_st.error)
            return failed("memory file " + quoted(path_) +
                          " was removed during the run; the pager's last words are lost");
        return failed("memory file " + quoted(path_) +
                      " cannot be examined: " + std::strerror(path_st.error));
    }
    if (path_st.id != id_)
        return failed("memory file " + quoted(path_) +
                      " was replaced by another file during the run; the pager's last "
                      "words are not in it");
    if (open_st.size != bytes_.size())
        return failed("memory file " + quoted(path_) + " changed to " +
                      std::to_string(open_st.size) +
                      " bytes during the run; it no longer holds the pager's memory");
    return true;
}

// The buffer already holds the new value. Dividing offset by length gives the cell number for the
// message: offset 6 with length 2 is word 3.
bool MemoryFile::stored(std::size_t offset, std::size_t length) {
    if (!check()) return false;
    if (const int err =
            write_all(fd_, bytes_.data() + offset, length, static_cast<long long>(offset)))
        return failed("cannot write word " + std::to_string(offset / length) + " to memory file " +
                      quoted(path_) + ": " + std::strerror(err));
    return true;
}

void MemoryFile::remove_if_created() {
    // Only the file this run made, not one put in its place since.
    if (created_) {
        const FileInfo now = path_info(path_);
        if (now.kind != FileInfo::Kind::missing && now.id == id_) remove_file(path_);
    }
    // Cleared even if nothing was removed, so a second call does nothing.
    created_ = false;
}

// Nothing needs flushing here, as stored() has already written each cell.
MemoryFile::~MemoryFile() {
    close_file(fd_);
}

} // namespace pager
