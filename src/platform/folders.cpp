/*
 * Finds the backups folder and refuses paths that lead into it, comparing file identities instead
 * of spellings so that links and other names for one file are caught.
 */
#include "platform/folders.h"

#include "platform/file_io.h"

namespace pager {

bool file_of_folder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    const FileInfo dir = path_info(folder);
    if (dir.kind != FileInfo::Kind::folder) return false;
    const FileInfo file = path_info(path);
    // Nothing there yet: the folder it would be made in decides, again by identity.
    if (file.kind == FileInfo::Kind::missing) {
        const FileInfo parent = path_info(folder_of(path));
        return parent.kind == FileInfo::Kind::folder && parent.id == dir.id;
    }
    if (file.id.device != dir.id.device) return false; // no hard link crosses devices
    Folder f;
    if (f.open_existing(folder) != 0) return false;
    for (const std::string& name : f.names()) {
        // `path` was followed through its links above, so a symbolic link to an entry matches by
        // id, as does a hard link.
        const FileInfo entry = link_info(join_path(folder, name));
        if (entry.kind != FileInfo::Kind::folder && entry.id == file.id) return true;
    }
    return false;
}

std::string backups_folder() {
    const std::string base = state_home();
    // An empty base stays empty, and file_of_folder then answers false, so nothing is refused.
    return base.empty() ? base : join_path(join_path(base, "pagerprog"), "backups");
}

std::string refuse_backup_file(const std::string& what, const std::string& path) {
    const std::string backups = backups_folder();
    if (!file_of_folder(path, backups)) return {};
    return what + " '" + path + "', a file of the backups folder '" + backups +
           "', which the program never changes; name a file outside it (cp a backup out to "
           "write it)";
}

} // namespace pager
