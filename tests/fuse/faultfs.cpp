// A FUSE file system for tests of file faults: it passes every request on to
// a backing folder, and can be told to fail or stall some of them the way an
// unlucky file system would.
//
//   faultfs MOUNTPOINT --backing=DIR [--flock-error=ENOLCK]
//           [--hold-writes-after=BYTES | --hold-write-at=OFFSET] [--release=PATH]
//
// --flock-error  every flock() fails with this error (as on an NFS mount
//                without a lock daemon): ENOLCK, EINVAL or EIO
// --hold-writes-after  a write that takes a file past BYTES waits until the
//                file PATH of --release exists (outside the mount); while it
//                waits, PATH.held exists. Only the first such write waits.
// --hold-write-at  the same for the first write that starts at OFFSET (a
//                memory file's word OFFSET/2, held mid-write)
//
// Runs in the foreground, single-threaded, until unmounted or signalled.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Config {
    std::string backing;
    int flock_error = 0;
    long long hold_after = -1, hold_at = -1;
    std::string release;
    bool held_once = false;
} cfg;

// FUSE paths begin with '/', so plain joining is enough: backing /tmp/b and path /x give /tmp/b/x.
std::string real(const char* path) {
    return cfg.backing + path;
}
// Must run straight after the failed call, before another library call can change errno.
int err() {
    return -errno;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi && ::fstat(int(fi->fh), st) == 0) return 0;
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : err();
}
int fs_readlink(const char* path, char* buf, size_t size) {
    ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0) return err();
    buf[n] = 0;
    return 0;
}
int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    DIR* d = ::opendir(real(path).c_str());
    if (!d) return err();
    while (dirent* e = ::readdir(d))
        fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(d);
    return 0;
}
int fs_open(const char* path, fuse_file_info* fi) {
    int fd = ::open(real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0) return err();
    fi->fh = std::uint64_t(fd);
    fi->direct_io = 1; // every write reaches write() below
    return 0;
}
int fs_create(const char* path, mode_t mode, fuse_file_info* fi) {
    int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0) return err();
    fi->fh = std::uint64_t(fd);
    fi->direct_io = 1;
    return 0;
}
int fs_read(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
    ssize_t n = ::pread(int(fi->fh), buf, size, off);
    return n < 0 ? err() : int(n);
}
int fs_write(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
    const bool hold = (cfg.hold_after >= 0 && off + off_t(size) > cfg.hold_after) ||
                      (cfg.hold_at >= 0 && off == cfg.hold_at);
    if (hold && !cfg.held_once) {
        cfg.held_once = true;
        const std::string held = cfg.release + ".held";
        if (FILE* f = std::fopen(held.c_str(), "w")) std::fclose(f);
        struct stat st {};
        while (::stat(cfg.release.c_str(), &st) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::unlink(held.c_str());
    }
    ssize_t n = ::pwrite(int(fi->fh), buf, size, off);
    return n < 0 ? err() : int(n);
}
int fs_release(const char*, fuse_file_info* fi) {
    ::close(int(fi->fh));
    return 0;
}
int fs_fsync(const char*, int, fuse_file_info* fi) {
    return ::fsync(int(fi->fh)) == 0 ? 0 : err();
}
int fs_flock(const char*, fuse_file_info* fi, int op) {
    if (cfg.flock_error) return -cfg.flock_error;
    return ::flock(int(fi->fh), op) == 0 ? 0 : err();
}
int fs_unlink(const char* path) {
    return ::unlink(real(path).c_str()) == 0 ? 0 : err();
}
int fs_rename(const char* from, const char* to, unsigned int flags) {
    if (flags) return -EINVAL;
    return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : err();
}
int fs_symlink(const char* target, const char* path) {
    return ::symlink(target, real(path).c_str()) == 0 ? 0 : err();
}
int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
    int r = fi ? ::ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size);
    return r == 0 ? 0 : err();
}
int fs_chmod(const char* path, mode_t mode, fuse_file_info*) {
    return ::chmod(real(path).c_str(), mode) == 0 ? 0 : err();
}

int usage(const char* what) {
    std::fprintf(stderr,
                 "faultfs: %s\nusage: faultfs MOUNTPOINT --backing=DIR [--flock-error=ENOLCK] "
                 "[--hold-writes-after=BYTES | --hold-write-at=OFFSET] [--release=PATH]\n",
                 what);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string mountpoint;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            std::size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--backing=")) {
            cfg.backing = v;
        } else if (const char* v = value("--flock-error=")) {
            std::string e = v;
            cfg.flock_error = e == "ENOLCK"   ? ENOLCK
                              : e == "EINVAL" ? EINVAL
                              : e == "EIO"    ? EIO
                                              : 0;
            if (!cfg.flock_error) return usage("bad --flock-error");
        } else if (const char* v = value("--hold-writes-after=")) {
            cfg.hold_after = std::atoll(v);
        } else if (const char* v = value("--hold-write-at=")) {
            cfg.hold_at = std::atoll(v);
        } else if (const char* v = value("--release=")) {
            cfg.release = v;
        } else if (a.rfind("--", 0) == 0 || !mountpoint.empty()) {
            return usage(("unknown argument " + a).c_str());
        } else {
            mountpoint = a;
        }
    }
    if (mountpoint.empty() || cfg.backing.empty()) return usage("no mount point or backing");
    if ((cfg.hold_after >= 0 || cfg.hold_at >= 0) && cfg.release.empty())
        return usage("--hold-writes-after and --hold-write-at need --release");
    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readlink = fs_readlink;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.create = fs_create;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.release = fs_release;
    ops.fsync = fs_fsync;
    ops.flock = fs_flock;
    ops.unlink = fs_unlink;
    ops.rename = fs_rename;
    ops.symlink = fs_symlink;
    ops.truncate = fs_truncate;
    ops.chmod = fs_chmod;
    std::vector<std::string> fargs{argv[0], "-f", "-s", "-o", "auto_unmount", mountpoint};
    std::vector<char*> fargv;
    for (auto& s : fargs)
        fargv.push_back(s.data());
    return fuse_main(int(fargv.size()), fargv.data(), &ops, nullptr);
}
