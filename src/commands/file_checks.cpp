#include "commands/file_checks.h"

#include <filesystem>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace pager {

namespace {
std::filesystem::path as_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Two names of one file: the same inode when both exist, else the same place.
bool same_path(const std::string& a, const std::string& b) {
    const FileInfo sa = path_info(a), sb = path_info(b);
    const bool ea = sa.kind != FileInfo::Kind::missing, eb = sb.kind != FileInfo::Kind::missing;
    if (ea && eb) return sa.id == sb.id;
    if (ea != eb) return false;
    // Names are UTF-8: a path made of one is decoded as such (on Windows a
    // plain string would be taken byte by byte).
    std::error_code ca_error, cb_error;
    const auto ca = std::filesystem::weakly_canonical(as_path(a), ca_error);
    const auto cb = std::filesystem::weakly_canonical(as_path(b), cb_error);
    return !ca_error && !cb_error && ca == cb;
}
} // namespace

std::string check_output(const std::string& path) {
    // The image goes in by a rename: a device, FIFO or folder there would be
    // replaced by a plain file.
    if (exists_not_regular(path))
        return "image file '" + path +
               "' exists and is not a regular file; name a new file or a plain one for -o";
    // Shown as named: the part before the file's name, separator included.
    const std::string named = path.substr(0, path.size() - name_of(path).size());
    const std::string folder = named.empty() ? "." : named;
    if (path_info(folder).kind != FileInfo::Kind::folder)
        return "image file '" + path + "': its folder '" + folder +
               "' does not exist; create it or name another";
    return {};
}

std::string check_distinct_files(const std::vector<NamedFile>& written,
                                 const std::vector<NamedFile>& read) {
    std::vector<NamedFile> files = written;
    files.insert(files.end(), read.begin(), read.end());
    for (const NamedFile& f : written)
        if (std::string e = refuse_backup_file(f.what + " names", f.path); !e.empty()) return e;
    for (std::size_t i = 0; i < written.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (same_path(files[i].path, files[j].path))
                return files[i].what + " and " + files[j].what + " name the same file '" +
                       files[i].path + "'; give each its own";
        }
    return {};
}

} // namespace pager
