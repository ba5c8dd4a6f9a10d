// The files of the commands: images (raw 512 bytes in either byte order,
// Intel HEX or S-record; see image/image_file.h), backups of what a pager
// held (raw, word n little-endian at offset 2n, the memory file's format),
// and the text files a command reads (profiles).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_file.h"
#include "platform/problem.h"

namespace pager {

// How an image file is read or written: its format (by the name's extension
// when not given) and its byte order (on input by the marker word when not
// given; on output little-endian).
struct ImageFormat {
    std::optional<image_file::Format> format;
    std::optional<image_file::ByteOrder> order;
};

// Reads an image file; the problem when it cannot (a device error), or when
// the file is there but is no image (a usage error: one line naming the file
// and the line of it at fault). `notes` gets the lines to say on stderr: a
// big-endian image found by its marker, bytes the file does not give.
std::optional<Problem> load_image(const std::string& path, Words& out, const ImageFormat& how = {},
                                  std::vector<std::string>* notes = nullptr);
// Whether verify's FILE is an image (else a profile): a name ending in .bin
// or an Intel HEX or S-record extension (any case) is an image and one ending
// in .profile a profile, whatever their size; any other name is an image when
// it is a regular file of exactly 512 bytes. A profile of its fifteen lines
// is far shorter, and the name settles the rare one that is not.
bool is_image_file(const std::string& path);
// Writes an image file through a new file renamed into place (mode 0600: it
// holds the pager's password word), so a failed write leaves no half image.
std::string save_image(const std::string& path, const Words& words, const ImageFormat& how = {});

// A profile's text, a file of at most `limit` bytes; the problem as for
// load_image.
std::optional<Problem> load_text(const std::string& path, std::string& out,
                                 std::size_t limit = 1 << 16);

// Saves a copy of the words under the backup folder, named by the time and
// the address A held in words 0 and 1 (`YYYYMMDD-HHMMSS-A<address>.bin`,
// with -2, -3 ... when that name is taken; nothing is ever overwritten). The
// folders are created with mode 0700 without following a symbolic link, the
// file with mode 0600. When the newest backup of the same pager address
// already holds these words, no new file is made: `path` names that one and
// `*held_already` (if given) is set, so reads in a row do not pile up copies.
// On success `path` is the file's path; otherwise the result is one line
// naming the problem and the fix.
std::string save_backup(const Words& words, std::time_t when, std::string& path,
                        bool* held_already = nullptr);

// The backup rule every whole read shares, the form's and the commands': a
// copy is kept only of a read that completed with the memory answering, and
// a blank memory (it answers, every word 0xFFFF) holds nothing to keep, so
// no file is made of it and a write goes ahead on it.
bool is_blank(const Words& words);
inline constexpr const char* blank_pager_line = "blank pager: nothing to keep";

// Whether the backups folder takes a backup now (made when missing; a file
// of a backup's size written and removed): "" or the line naming the folder
// and the fix, as save_backup would say it.
std::string check_backup_folder();

} // namespace pager
