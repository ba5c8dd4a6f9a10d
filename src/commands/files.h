// The files of the commands: 512-byte images (word n little-endian at offset
// 2n, the memory file's format), backups of what a pager held, and the text
// files a command reads (profiles).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "hw/hardware.h"

namespace pager {

using Words = std::array<std::uint32_t, hw::words>;

// Reads an image file: "" or one line naming the problem and the fix.
// `bad_input` is set when the file is there but is no image (status 2).
std::string load_image(const std::string& path, Words& out, bool& bad_input);
// Writes an image file through a new file renamed into place (mode 0600: it
// holds the pager's password word), so a failed write leaves no half image.
std::string save_image(const std::string& path, const Words& words);

// A text file of at most `limit` bytes; "" or one line naming the problem.
// `bad_input` is set when the file is there but is no profile (status 2).
std::string load_text(const std::string& path, std::string& out, bool& bad_input,
                      std::size_t limit = 1 << 16);

// Saves a copy of the words under the backup folder, named by the time and
// the address A held in words 0 and 1 (`YYYYMMDD-HHMMSS-A<address>.bin`,
// with -2, -3 ... when that name is taken; nothing is ever overwritten). The
// folders are created with mode 0700 without following a symbolic link, the
// file with mode 0600. On success `path` is the file's path; otherwise the
// result is one line naming the problem and the fix.
std::string save_backup(const Words& words, std::time_t when, std::string& path);

} // namespace pager
