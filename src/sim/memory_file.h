// The simulated pager's memory kept in a file: 512 bytes, word n little-endian
// at offset 2n. The file is mapped shared, so every word the memory stores is
// in the file at once and a killed program loses nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hw/hardware.h"

namespace pager {

class MemoryFile {
  public:
    static constexpr std::size_t size = hw::bytes;

    // Opens the file for reading and writing, or creates it blank (all
    // 0xFFFF, mode 0600: it holds the pager's password word). A file of
    // another size, one that is not a plain file, one in use by another run
    // or one that cannot be opened for writing is refused and left as it was:
    // nullptr, with a one-line reason in `error`.
    static std::unique_ptr<MemoryFile> open(const std::string& path, std::string& error);

    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::uint8_t* bytes() { return map_; }
    bool created() const { return created_; }

  private:
    MemoryFile(int fd, std::uint8_t* map, bool created) : fd_(fd), map_(map), created_(created) {}
    int fd_;
    std::uint8_t* map_;
    bool created_;
};

} // namespace pager
