// The checks of the files a command names, made before the port is touched:
// the image read -o writes and the files that must not be one another.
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
// The files a command writes are not the files it reads nor one another, nor
// a file of the backups folder: "" or the line that refuses.
std::string check_distinct_files(const std::vector<NamedFile>& written,
                                 const std::vector<NamedFile>& read);

} // namespace pager
