// A FUSE file system that stands in for /dev/parportN in tests: files
// parport0, parport1, ... answer the ppdev ioctls (PPEXCL, PPCLAIM, PPRDATA,
// PPWDATA, PPRSTATUS, ...) with emulated ports, one of which may carry the
// programming adapter. The file `state` shows each port's registers, claim
// and counters as text, so a test can see what the program left behind.
//
//   ppfuse MOUNTPOINT [--ports=BASE,BASE...] [--adapter=N] [--deny=N] [--busy=N]
//          [--proc=DIR] [--memory=FILE] [--write-cycle-us=N] [--no-pager]
//
// --ports   the ports' I/O bases (default 0x378,0x278); file parportN is the
//           N-th base
// --adapter the port with the adapter (default 1; -1 for none)
// --deny    opening this port fails with EACCES, as for a user outside lp
// --busy    another driver holds this port (lp): claiming it fails with EBUSY
// --proc    also write DIR/parportN/base-addr the way the kernel shows it
// --memory  the pager's memory behind the adapter lives in FILE (512 bytes,
//           word n little-endian at 2n; created blank), else in the server
// --write-cycle-us  the memory's self-timed write cycle (default 3000), in
//           wall-clock time: the bus runs at the speed of the ioctls
// --no-pager  the adapter with nothing plugged in: DO floats high
//
// Runs in the foreground, single-threaded, until unmounted or signalled.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulated_parport.h"
#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"

using namespace pager::fuse_test;

namespace {

struct Server {
    std::unique_ptr<pager::MemoryFile> file;
    std::unique_ptr<pager::Eeprom93C66> memory;
    std::vector<std::unique_ptr<EmulatedParport>> ports;
    std::uint64_t next_handle = 1;
};
Server server;

// The port behind "/parportN", or nullptr.
EmulatedParport* port_at(const char* path) {
    if (std::strncmp(path, "/parport", 8) != 0) return nullptr;
    char* end = nullptr;
    long n = std::strtol(path + 8, &end, 10);
    if (end == path + 8 || *end || n < 0 || std::size_t(n) >= server.ports.size()) return nullptr;
    return server.ports[std::size_t(n)].get();
}

std::string state_text() {
    std::string s;
    for (std::size_t i = 0; i < server.ports.size(); ++i)
        s += server.ports[i]->state_line("parport" + std::to_string(i));
    return s;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (port_at(path)) {
        st->st_mode = S_IFREG | 0660;
        st->st_nlink = 1;
    } else if (std::strcmp(path, "/state") == 0) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = off_t(state_text().size());
    } else {
        return -ENOENT;
    }
    return 0;
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (std::size_t i = 0; i < server.ports.size(); ++i)
        fill(buf, ("parport" + std::to_string(i)).c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "state", nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
    if (std::strcmp(path, "/state") == 0) {
        if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
        fi->direct_io = 1; // the text changes under the reader
        return 0;
    }
    EmulatedParport* p = port_at(path);
    if (!p) return -ENOENT;
    fi->fh = server.next_handle++;
    fi->direct_io = 1;
    fi->nonseekable = 1;
    return p->open(fi->fh);
}

int fs_release(const char* path, fuse_file_info* fi) {
    if (EmulatedParport* p = port_at(path)) p->close(fi->fh);
    return 0;
}

int fs_read(const char* path, char* buf, size_t size, off_t off, fuse_file_info*) {
    if (std::strcmp(path, "/state") != 0) return -EINVAL; // ppdev reads need a mode
    std::string s = state_text();
    if (off >= off_t(s.size())) return 0;
    size_t n = std::min(size, s.size() - size_t(off));
    std::memcpy(buf, s.data() + off, n);
    return int(n);
}

int fs_ioctl(const char* path, unsigned int cmd, void*, fuse_file_info* fi, unsigned int flags,
             void* data) {
    if (flags & FUSE_IOCTL_COMPAT) return -ENOSYS;
    EmulatedParport* p = port_at(path);
    if (!p) return -ENOTTY;
    return p->ioctl(fi->fh, cmd, data);
}

bool parse_long(const std::string& s, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s.c_str(), &end, 0);
    return !s.empty() && !*end && !errno;
}

int usage(const char* what) {
    std::fprintf(
        stderr,
        "ppfuse: %s\nusage: ppfuse MOUNTPOINT [--ports=BASE,...] [--adapter=N] "
        "[--deny=N] [--busy=N] [--proc=DIR] [--memory=FILE] [--write-cycle-us=N] [--no-pager]\n",
        what);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string mountpoint, proc, memory_file;
    std::vector<long> bases{0x378, 0x278};
    long adapter = 1, deny = -1, busy = -1;
    long write_cycle_us = long(pager::Eeprom93C66::default_write_cycle_us);
    bool pager_plugged = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            std::size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--ports=")) {
            bases.clear();
            std::string list = v;
            for (std::size_t pos = 0; pos <= list.size();) {
                std::size_t comma = list.find(',', pos);
                if (comma == std::string::npos) comma = list.size();
                long b = 0;
                if (!parse_long(list.substr(pos, comma - pos), b) || b <= 0 || b > 0xFFFD)
                    return usage("bad --ports");
                bases.push_back(b);
                pos = comma + 1;
            }
        } else if (const char* v = value("--adapter=")) {
            if (!parse_long(v, adapter)) return usage("bad --adapter");
        } else if (const char* v = value("--deny=")) {
            if (!parse_long(v, deny)) return usage("bad --deny");
        } else if (const char* v = value("--busy=")) {
            if (!parse_long(v, busy)) return usage("bad --busy");
        } else if (const char* v = value("--proc=")) {
            proc = v;
        } else if (const char* v = value("--memory=")) {
            memory_file = v;
        } else if (const char* v = value("--write-cycle-us=")) {
            if (!parse_long(v, write_cycle_us) || write_cycle_us < 0)
                return usage("bad --write-cycle-us");
        } else if (a == "--no-pager") {
            pager_plugged = false;
        } else if (a.rfind("--", 0) == 0 || !mountpoint.empty()) {
            return usage(("unknown argument " + a).c_str());
        } else {
            mountpoint = a;
        }
    }
    if (mountpoint.empty()) return usage("no mount point");

    if (pager_plugged) {
        if (!memory_file.empty()) {
            std::string error;
            server.file = pager::MemoryFile::open(memory_file, error);
            if (!server.file) return usage(error.c_str());
        }
        server.memory = std::make_unique<pager::Eeprom93C66>(
            server.file ? server.file->bytes() : nullptr, pager::EepromFaults{},
            std::uint64_t(write_cycle_us),
            // The server sees each access when it gets to it, later than the
            // program made it and by varying amounts: no AC limit can be
            // judged from those times.
            nullptr);
        server.memory->set_sink(server.file.get());
    }
    for (std::size_t i = 0; i < bases.size(); ++i) {
        auto p = std::make_unique<EmulatedParport>(std::uint16_t(bases[i]), long(i) == adapter);
        p->deny_open(long(i) == deny);
        p->hold_elsewhere(long(i) == busy);
        if (long(i) == adapter) p->attach(server.memory.get());
        server.ports.push_back(std::move(p));
    }
    if (!proc.empty()) {
        // The kernel's format: the base and the ECP base, tab-separated.
        for (std::size_t i = 0; i < bases.size(); ++i) {
            std::filesystem::path dir =
                std::filesystem::path(proc) / ("parport" + std::to_string(i));
            std::filesystem::create_directories(dir);
            std::ofstream(dir / "base-addr") << bases[i] << '\t' << bases[i] + 0x400 << '\n';
        }
    }

    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.release = fs_release;
    ops.read = fs_read;
    ops.ioctl = fs_ioctl;
    std::vector<std::string> fargs{argv[0], "-f", "-s", "-o", "auto_unmount", mountpoint};
    std::vector<char*> fargv;
    for (auto& s : fargs)
        fargv.push_back(s.data());
    return fuse_main(int(fargv.size()), fargv.data(), &ops, nullptr);
}
