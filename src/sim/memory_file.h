// The simulated pager's memory kept in a file: 512 bytes, word n little-endian
// at offset 2n (another part's cells, as its store holds them, for a pager
// whose memory was replaced). The words live in the process; each word the memory stores is
// written to the file at once (pwrite), so a killed program loses nothing, and
// a file that changes under the run is an I/O error, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/eeprom93c66.h"

#include "hw/hardware.h"
#include "platform/file_io.h"

namespace pager {

class MemoryFile final : public WordSink {
  public:
    // Opens the file for reading and writing, or creates it blank (all
    // 0xFFFF, mode 0600: it holds the pager's password word), with its 512
    // bytes allocated on the disk. A file of another size, one that is not a
    // plain file, a dangling link, one in use by another run, one that cannot
    // be locked, allocated or opened for writing is refused and left as it
    // was: nullptr, with a one-line reason in `error`. `size`: the bytes of
    // the part's store.
    static std::unique_ptr<MemoryFile> open(const std::string& path, std::string& error,
                                            std::size_t size = hw::bytes);

    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The cells as the file held them; the memory keeps them here.
    std::uint8_t* bytes() { return bytes_.data(); }
    bool created() const { return created_; }
    const std::string& path() const { return path_; }
    // A failed start leaves nothing behind: removes the file if this run
    // created it (and it is still the one at the path).
    void remove_if_created();
    FileId id() const { return id_; }

    // WordSink: the file is still the one opened, of its size, and takes
    // the cell. The first failure is kept in fault().
    bool check() override;
    bool stored(std::size_t offset, std::size_t length) override;
    // "" or the one line that names what went wrong with the file.
    const std::string& fault() const { return fault_; }

  private:
    MemoryFile(int fd, std::string path, bool created, FileId id, std::size_t size)
        : fd_(fd), path_(std::move(path)), created_(created), id_(id), bytes_(size) {}
    bool failed(std::string why);

    int fd_;
    std::string path_;
    bool created_;
    FileId id_;
    std::vector<std::uint8_t> bytes_;
    std::string fault_;
};

} // namespace pager
