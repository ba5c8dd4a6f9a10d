#include "platform/file_io.h"

namespace pager {

bool exists_not_regular(const std::string& path) {
    const FileInfo f = path_info(path);
    return f.kind != FileInfo::Kind::missing && f.kind != FileInfo::Kind::regular;
}

} // namespace pager
