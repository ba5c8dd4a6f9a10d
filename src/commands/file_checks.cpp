#include "commands/file_checks.h"

#include <filesystem>
#include <sys/stat.h>

#include "platform/file_io.h"

namespace pager {

namespace {
// Two names of one file: the same inode when both exist, else the same place.
bool same_path(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    std::error_code ca_error, cb_error;
    const auto ca = std::filesystem::weakly_canonical(a, ca_error);
    const auto cb = std::filesystem::weakly_canonical(b, cb_error);
    return !ca_error && !cb_error && ca == cb;
}
} // namespace

std::string check_output(const std::string& path) {
    // The image goes in by a rename: a device, FIFO or folder there would be
    // replaced by a plain file.
    if (exists_not_regular(path))
        return "image file '" + path +
               "' exists and is not a regular file; name a new file or a plain one for -o";
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "image file '" + path + "': its folder '" + folder +
               "' does not exist; create it or name another";
    return {};
}

std::string check_distinct_files(const std::vector<NamedFile>& written,
                                 const std::vector<NamedFile>& read) {
    std::vector<NamedFile> files = written;
    files.insert(files.end(), read.begin(), read.end());
    for (std::size_t i = 0; i < written.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (files[i].what == "-o" && files[j].image_may_replace) continue;
            if (same_path(files[i].path, files[j].path))
                return files[i].what + " and " + files[j].what + " name the same file '" +
                       files[i].path + "'; give each its own";
        }
    return {};
}

} // namespace pager
