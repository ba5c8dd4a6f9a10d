// What the targets that run commands share: a folder of the process's own
// for their files, a file written anew, and a command run as main() runs it,
// its standard output and error caught.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "fuzz_check.h"

namespace pager::fuzz {

namespace detail {
// No destructor: the cleanup at exit still finds it.
inline char scratch_name[4096];
} // namespace detail

// The folder (under TMPDIR, as scripts/test sets it: `stem`.XXXXXX), made at
// the first call and removed with all it holds at the process's end.
inline std::string scratch_folder(const char* stem) {
    static const bool made = [stem] {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(detail::scratch_name, sizeof detail::scratch_name, "%s/%s.XXXXXX",
                      tmp && *tmp ? tmp : "/tmp", stem);
        FUZZ_CHECK(mkdtemp(detail::scratch_name) != nullptr);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(detail::scratch_name, ec);
        });
        return true;
    }();
    (void)made;
    return detail::scratch_name;
}

// A new file each time: ext4 writes a file cut short by "wb" back to disk at
// its close, a new one it need not.
inline void put_file(const std::string& path, const void* data, std::size_t size) {
    ::unlink(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

struct Ran {
    int status;
    std::string out, err;
};

// The command line `args` parsed (it must be good) and run in `world`.
inline Ran run_args(const std::vector<std::string>& args, CommandWorld& world) {
    const ParseResult parsed = parse_options(args);
    if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    FUZZ_CHECK(parsed.error.empty());
    char *out = nullptr, *err = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* o = open_memstream(&out, &out_size);
    std::FILE* e = open_memstream(&err, &err_size);
    FUZZ_CHECK(o && e);
    const int status = run_command(parsed.options, world, o, e);
    std::fclose(o);
    std::fclose(e);
    Ran r{status, std::string(out, out_size), std::string(err, err_size)};
    std::free(out);
    std::free(err);
    return r;
}

} // namespace pager::fuzz
