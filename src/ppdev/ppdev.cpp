/*
 * Finds the machine's parallel ports in the kernel's parport folder, picks those to use and
 * carries register reads and writes to them as ppdev ioctls. choose_parports() turns a port option
 * or a set of bases into a list, PpdevPorts::open() claims its devices, in() and out() map an I/O
 * address to a claimed port, and release() gives the ports back with the data lines low. Choosing
 * and opening hand errors back as values, while a failure during the run is kept as one fault
 * text. Claimed descriptors also sit in a static table, where the crash hook can reach them
 * without the object.
 */
#include "ppdev/ppdev.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/ppdev.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/hex.h"
#include "platform/program_end.h"

namespace pager {

namespace {

constexpr unsigned ppdev_major = 99; // the kernel's PP_MAJOR

bool is_dir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "parportN" -> N, else -1.
int parport_number(const std::string& name) {
    if (name.size() <= 7 || name.compare(0, 7, "parport") != 0) return -1;
    int n = 0;
    for (std::size_t i = 7; i < name.size(); ++i) {
        // The bound is tested before each multiplication, so n stays at or below 100009 and cannot
        // overflow however many digits the name has.
        if (name[i] < '0' || name[i] > '9' || n > 10000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// The numbers of the entries parportN in a directory, ascending.
std::vector<int> parport_entries(const std::string& dir) {
    std::vector<int> numbers;
    // A folder that cannot be opened gives an empty list, the same as one without ports.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (int n = parport_number(e->d_name); n >= 0) numbers.push_back(n);
        closedir(d);
    }
    // readdir() promises no order. Sorting the numbers, not the names, puts parport2 ahead of
    // parport10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string device_of(const PpdevRoots& roots, int n) {
    return roots.dev + "/parport" + std::to_string(n);
}

// "/dev/parport0 (0x378), /dev/parport1 (0x278)", for the error lines.
std::string port_list(const std::vector<Parport>& ports) {
    if (ports.empty()) return "no parallel port found";
    std::string s = "the ports are ";
    for (std::size_t i = 0; i < ports.size(); ++i)
        s += (i ? ", " : "") + ports[i].device + " (" + hex4(ports[i].base, Hex::base) + ")";
    return s;
}

PortError no_ppdev_support(const PpdevRoots& roots) {
    return PortError{"no parallel port support in the kernel (no " + roots.dev +
                     "/parport* and no " + roots.parport +
                     "): load it with 'sudo modprobe parport_pc ppdev'"};
}

// The port's device file must be there: parport without ppdev has none.
std::optional<PortError> missing_device(const Parport& p) {
    // Only ENOENT counts as missing; other trouble, such as a folder that may not be searched, is
    // left for open_one() to report.
    if (access(p.device.c_str(), F_OK) != 0 && errno == ENOENT)
        return PortError{p.device + " is missing although the kernel has parport" +
                         std::to_string(p.number) + " at " + hex4(p.base, Hex::base) +
                         ": load the ppdev driver with 'sudo modprobe ppdev'"};
    return std::nullopt;
}

PortResult<Parport> with_device(const Parport& p) {
    return {p, missing_device(p)};
}

PortResult<Parport> refused(PortError e) {
    return {Parport{}, std::move(e)};
}

// The first character alone decides how the option is read: "0x378" and "888" go to by_base(),
// "parport1" and "/dev/parport1" to by_device().
bool looks_numeric(const std::string& s) {
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

PortResult<Parport> by_base(const std::vector<Parport>& ports, const std::string& text) {
    bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = is_hex ? text.substr(2) : text;
    // Five digits are enough for 65533 in decimal and keep strtoul() far from overflow. "0x378"
    // leaves "378", read as hex to give 888.
    bool ok = !digits.empty() && digits.size() <= 5 &&
              std::all_of(digits.begin(), digits.end(), [&](char c) {
                  return is_hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                : (c >= '0' && c <= '9');
              });
    unsigned long base = ok ? std::strtoul(digits.c_str(), nullptr, is_hex ? 16 : 10) : 0;
    // The top base is 0xFFFD because the control register sits at base + 2, which must still fit
    // in 16 bits.
    if (!ok || base == 0 || base > 0xFFFD)
        return refused({"--port=" + text +
                        " is neither a port base such as 0x378 nor a device such as "
                        "/dev/parport0"});
    for (const Parport& p : ports)
        if (p.base == base) return with_device(p);
    // A hex base typed without its prefix is an easy slip: 378 is read as decimal, which is 0x17A,
    // so the message offers 0x378.
    std::string hint = is_hex ? "" : " (" + text + " is decimal; write 0x" + text + " for hex)";
    return refused({"no parallel port at " + hex4(unsigned(base), Hex::base) + hint + ": " +
                    port_list(ports)});
}

PortResult<Parport> by_device(const PpdevRoots& roots, const std::vector<Parport>& ports,
                              const std::string& text) {
    // A bare name such as parport1 lives under the device root.
    std::string path = text.find('/') == std::string::npos ? roots.dev + "/" + text : text;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return refused({"no such port " + path + ": " + port_list(ports)});
        return refused({path + ": " + std::strerror(errno)});
    }
    // The same file as a listed port's device (also through a symlink).
    for (const Parport& p : ports) {
        // Number and base come from the listed port, but the path stays as the user gave it, so
        // later messages name the device in the user's words.
        struct stat pst {};
        if (stat(p.device.c_str(), &pst) == 0 && pst.st_dev == st.st_dev && pst.st_ino == st.st_ino)
            return {Parport{p.number, path, p.base}, std::nullopt};
    }
    // A ppdev node elsewhere, by its minor number; else by its name.
    int n = S_ISCHR(st.st_mode) && major(st.st_rdev) == ppdev_major
                ? int(minor(st.st_rdev))
                : parport_number(path.substr(path.find_last_of('/') + 1));
    if (n < 0)
        return refused({path + " is not a parallel port device: name one such as /dev/parport0 (" +
                        port_list(ports) + ")"});
    // Only the kernel's list can supply the base. A ppdev node with minor number 1 takes the base
    // of parport1, whatever the node is called.
    for (const Parport& p : ports)
        if (p.number == n) return {Parport{p.number, path, p.base}, std::nullopt};
    return refused({"cannot tell the I/O base of " + path + " (no " + roots.parport + "/parport" +
                    std::to_string(n) +
                    "/base-addr): load the parport_pc driver with 'sudo "
                    "modprobe parport_pc'"});
}

// The fds of claimed ports, for the crash hook: it may only make system calls.
constexpr std::size_t max_ports = 16;
// A slot holding -1 is free. The elements are volatile because the crash hook may read them in the
// middle of any other code, so each store has to reach memory.
std::array<volatile int, max_ports> claimed_fds{-1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1};

// Adding takes the first free slot and removing clears the slot that holds this descriptor, so the
// table may have gaps and the hook has to look at every slot.
void track(int fd, bool on) {
    for (auto& slot : claimed_fds) {
        if (on && slot == -1) {
            slot = fd;
            return;
        }
        if (!on && slot == fd) {
            slot = -1;
            return;
        }
    }
}

// On a crash: data lines low and the ports released, before the default
// action ends the process.
void release_on_crash() {
    for (auto& slot : claimed_fds) {
        int fd = slot;
        if (fd < 0) continue;
        unsigned char zero = 0;
        // The data lines go low before the release, since ppdev accepts a write only while the
        // port is claimed. Results are ignored: nothing more can be done at this point, and the
        // descriptors close with the process.
        ioctl(fd, PPWDATA, &zero);
        ioctl(fd, PPRELEASE);
    }
}

// A signal can interrupt the call, which says nothing about the port, so it is simply made again.
// Any other failure returns with errno intact for the caller.
int retry_ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do
        r = ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

PpdevRoots PpdevRoots::from_environment() {
    PpdevRoots r;
    // A variable that is set but empty counts as not set, so the default folder stays.
    if (const char* d = std::getenv("PAGERPROG_DEV_ROOT"); d && *d) r.dev = d;
    if (const char* p = std::getenv("PAGERPROG_PARPORT_ROOT"); p && *p) r.parport = p;
    return r;
}

// Takes the first decimal number of the text and ignores what follows: "888 1912" gives 888, which
// is 0x378. Zero, a value above 0xFFFD or text that does not start with a digit gives nothing.
std::optional<std::uint16_t> parse_base_addr(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n");
    if (i == std::string::npos || text[i] < '0' || text[i] > '9') return std::nullopt;
    unsigned long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + unsigned(text[i] - '0');
        // Testing after every digit keeps v small, so a long run of digits cannot wrap round to a
        // value that looks valid.
        if (v > 0xFFFD) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return std::uint16_t(v);
}

std::vector<Parport> list_parports(const PpdevRoots& roots) {
    std::vector<Parport> ports;
    for (int n : parport_entries(roots.parport)) {
        std::ifstream f(roots.parport + "/parport" + std::to_string(n) + "/base-addr");
        std::stringstream text;
        text << f.rdbuf();
        // A base-addr file that is missing or cannot be read leaves the text empty, and the port
        // is then left out of the list without an error.
        if (auto base = parse_base_addr(text.str()))
            ports.push_back({n, device_of(roots, n), *base});
    }
    return ports;
}

PortResult<std::vector<Parport>> choose_parports(const PpdevRoots& roots,
                                                 const std::optional<std::string>& port,
                                                 std::span<const std::uint16_t> detection_bases) {
    // Both signs must be absent before support is called missing: with device nodes but no parport
    // folder, by_device() can still give a more exact reason.
    if (!is_dir(roots.parport) && parport_entries(roots.dev).empty())
        return {{}, no_ppdev_support(roots)};
    std::vector<Parport> ports = list_parports(roots);
    if (port) {
        PortResult<Parport> one =
            looks_numeric(*port) ? by_base(ports, *port) : by_device(roots, ports, *port);
        if (one.error) return {{}, std::move(one.error)};
        return {{one.value}, std::nullopt};
    }
    // When no listed port has one of the bases, the result is an empty list and no error; the
    // caller then has nothing to open.
    PortResult<std::vector<Parport>> chosen;
    for (const Parport& p : ports) {
        if (std::find(detection_bases.begin(), detection_bases.end(), p.base) ==
            detection_bases.end())
            continue;
        // One matching port without its device file ends the choice, even after others were
        // accepted, because the remedy is to load the driver.
        if (auto e = missing_device(p)) return {{}, std::move(e)};
        chosen.value.push_back(p);
    }
    return chosen;
}

std::string unprobed_ports_note(const PpdevRoots& roots,
                                std::span<const std::uint16_t> detection_bases) {
    std::string others;
    std::string first;
    for (const Parport& p : list_parports(roots)) {
        if (std::find(detection_bases.begin(), detection_bases.end(), p.base) !=
            detection_bases.end())
            continue;
        others += (others.empty() ? "" : ", ") + p.device + " (" + hex4(p.base, Hex::base) + ")";
        // The list ascends by port number, so the option suggested at the end names the lowest
        // port that was not probed.
        if (first.empty()) first = p.device;
    }
    if (others.empty()) return {};
    return "no adapter at the standard bases; not probed: " + others +
           ": name the port with --port=" + first;
}

PpdevPorts::PpdevPorts() {
    // The hook is in place before the first claim, so there is no moment when a port is held and a
    // crash would leave it so.
    set_crash_hook(release_on_crash);
}

PortResult<std::unique_ptr<PpdevPorts>> PpdevPorts::open(const std::vector<Parport>& ports,
                                                         bool pass_over_unusable) {
    std::unique_ptr<PpdevPorts> held(new PpdevPorts());
    for (const Parport& p : ports) {
        std::optional<PortError> e = held->open_one(p);
        if (!e) continue;
        // Only a busy or denied port may be skipped, and only when probing. Any other error, or
        // any error on a named port, gives up the whole set.
        if (!pass_over_unusable || !e->busy_or_denied) {
            held->release(); // every port claimed so far goes again
            return {nullptr, std::move(e)};
        }
        // open_one() adds its entry before it tries anything, so the last entry is the one that
        // failed. Errors marked busy or denied arise before the claim succeeds, so closing the
        // descriptor is enough.
        Open& o = held->open_.back(); // opened perhaps, but never claimed
        if (o.fd >= 0) ::close(o.fd);
        held->open_.pop_back();
        held->passed_over_.push_back("passed over " + hex4(p.base, Hex::base) +
                                     " when probing: " + e->message);
    }
    return {std::move(held), std::nullopt};
}

std::optional<PortError> PpdevPorts::open_one(const Parport& p) {
    // The entry goes in first so that release() finds the descriptor whichever later step fails.
    Open& o = open_.emplace_back(Open{p});
    const std::string& dev = p.device;
    o.fd = ::open(dev.c_str(), O_RDWR | O_CLOEXEC);
    if (o.fd < 0) {
        // Saved at once, because building the message may make calls that change errno.
        int e = errno;
        if (e == EACCES || e == EPERM)
            return PortError{dev + ": permission denied: add yourself to group lp "
                                   "('sudo usermod -aG lp $USER', then log in again)",
                             true};
        if (e == ENOENT) return PortError{"no such port " + dev};
        if (e == ENXIO || e == ENODEV)
            return PortError{dev + ": no port behind this device: load the parport_pc "
                                   "driver with 'sudo modprobe parport_pc'"};
        if (e == EBUSY) return PortError{dev + " is busy: another program has it open", true};
        return PortError{dev + ": " + std::strerror(e)};
    }
    // Exclusive: no printer driver may touch the lines between two
    // of our accesses, and the claim then never waits.
    if (retry_ioctl(o.fd, PPEXCL, nullptr) < 0) {
        int e = errno;
        if (e == ENOTTY || e == EINVAL)
            return PortError{dev + " is not a parallel port (ppdev) device: name one such "
                                   "as /dev/parport0"};
        return PortError{dev + ": cannot ask for the port alone: " + std::strerror(e)};
    }
    if (retry_ioctl(o.fd, PPCLAIM, nullptr) < 0) {
        int e = errno;
        // Both codes are taken to mean that someone else holds the port, and the true flag lets
        // probing go on to the next one.
        if (e == EBUSY || e == ENXIO)
            return PortError{dev + " is busy: another driver or program has the port "
                                   "(the printer driver lp, a print spooler, another "
                                   "pagerprog); stop it, or unload lp with 'sudo rmmod lp'",
                             true};
        return PortError{dev + ": cannot claim the port: " + std::strerror(e)};
    }
    // Recorded before the direction is set, so that a failure there still ends with the lines low
    // and the port released.
    o.claimed = true;
    track(o.fd, true);
    // Zero selects the forward direction, in which the computer drives the data lines.
    int forward = 0;
    if (retry_ioctl(o.fd, PPDATADIR, &forward) < 0)
        return PortError{dev + ": cannot drive the data lines: " + std::strerror(errno)};
    return std::nullopt;
}

PpdevPorts::~PpdevPorts() {
    release();
}

std::vector<std::uint16_t> PpdevPorts::bases() const {
    std::vector<std::uint16_t> b;
    for (const Open& o : open_)
        b.push_back(o.port.base);
    return b;
}

// May be called more than once: a closed entry has fd -1 and is passed over, so the destructor
// does nothing after an explicit release.
void PpdevPorts::release() {
    for (Open& o : open_) {
        if (o.fd < 0) continue;
        if (o.claimed) {
            unsigned char zero = 0; // the idle state of every adapter line
            retry_ioctl(o.fd, PPWDATA, &zero);
            retry_ioctl(o.fd, PPRELEASE, nullptr);
            // Taken out of the table before the close, or the crash hook could act on a descriptor
            // number that has since been given to another file.
            track(o.fd, false);
            o.claimed = false;
        }
        ::close(o.fd);
        o.fd = -1;
    }
}

// Finds the claimed port whose three registers cover the address and sets reg to the offset. With
// a base of 0x378, 0x379 gives 1 and 0x37B matches nothing; reg is then left alone.
PpdevPorts::Open* PpdevPorts::at(std::uint16_t address, unsigned& reg) {
    for (Open& o : open_)
        if (o.claimed && address >= o.port.base && address - o.port.base <= 2) {
            reg = unsigned(address - o.port.base);
            return &o;
        }
    return nullptr;
}

bool PpdevPorts::access(Open& o, unsigned long request, void* arg, const char* what) {
    if (retry_ioctl(o.fd, request, arg) == 0) return true;
    // Only the first failure is kept, since later ones are likely to follow from it. The run is
    // not stopped here; the caller reads fault() at the end.
    if (fault_.empty())
        fault_ = o.port.device + ": the port stopped answering during the run (" + what + ": " +
                 std::strerror(errno) +
                 "); what was written or read after that did not reach the pager";
    return false;
}

std::uint8_t PpdevPorts::in(std::uint16_t address) {
    unsigned reg = 0;
    Open* o = at(address, reg);
    // An address outside the claimed ports reads as all ones, and so does a failed read, so a
    // caller cannot tell the two apart by the value.
    if (!o) return 0xFF;
    static constexpr unsigned long request[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    static constexpr const char* name[] = {"data read", "status read", "control read"};
    unsigned char v = 0xFF;
    if (!access(*o, request[reg], &v, name[reg])) return 0xFF;
    return v;
}

void PpdevPorts::out(std::uint16_t address, std::uint8_t value) {
    unsigned reg = 0;
    Open* o = at(address, reg);
    if (!o || reg == 1) return; // the status register is read-only
    // The ioctl takes a pointer to an unsigned char, so the value is handed over through a local
    // copy.
    unsigned char v = value;
    if (reg == 0)
        access(*o, PPWDATA, &v, "data write");
    else
        access(*o, PPWCONTROL, &v, "control write");
}

} // namespace pager
