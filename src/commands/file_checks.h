// The checks of the files a command names, made before the port is touched:
// the image read -o writes, the files that must not be one another, and the
// numbered memory files of a batch.
#pragma once

#include <string>
#include <vector>

namespace pager {

// read -o IMAGE: "" or the line that refuses it (a device, FIFO or folder at
// IMAGE, or no folder for it).
std::string check_output(const std::string& path);

// A file a command names: how the command line names it (-o, --trace, the
// image) and its path.
struct NamedFile {
    std::string what;
    std::string path;
};
// The files a command writes are not the files it reads nor one another: ""
// or the line that refuses. read -o of the memory file is let through: it
// writes the same 512 bytes, after the memory is let go.
std::string check_distinct_files(const std::vector<NamedFile>& written,
                                 const std::vector<NamedFile>& read);

// Checks a --simulate name for a batch: at most one conversion %d with an
// optional 0 flag and a width up to 9 (%d, %2d, %02d); no other %. "" or the
// problem.
std::string check_file_pattern(const std::string& pattern);
// The name for pager k.
std::string file_for_pager(const std::string& pattern, unsigned k);

} // namespace pager
