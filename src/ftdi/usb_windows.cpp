// The FTDI chip on Windows: FTDI's D2XX library, FTD2XX.DLL (the CDM
// driver's), loaded at run time. Each interface of a chip is a device of the
// library's list of its own, its description ending in the interface's
// letter on the chips with more than one. An exchange is one FT_Write of the
// bytes and one FT_Read of as many answers: in synchronous bit-bang the
// driver keeps reading the chip's answers while the write goes out.
#include <windows.h>
// COM's macro for its interfaces, which the selector's field would become.
#undef interface

#include <algorithm>
#include <cstdint>
#include <memory>

#include "backend/pin_wiring.h"
#include "backend/vendor_library.h"
#include "ftdi/usb.h"

namespace pager::ftdi {

namespace {
using FtStatus = ULONG;
using FtHandle = PVOID;
using CreateDeviceInfoList = FtStatus(WINAPI*)(LPDWORD);
using GetDeviceInfoDetail = FtStatus(WINAPI*)(DWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPVOID,
                                              LPVOID, FtHandle*);
using Open = FtStatus(WINAPI*)(int, FtHandle*);
using Close = FtStatus(WINAPI*)(FtHandle);
using ResetDevice = FtStatus(WINAPI*)(FtHandle);
using SetUsbParameters = FtStatus(WINAPI*)(FtHandle, ULONG, ULONG);
using SetLatencyTimer = FtStatus(WINAPI*)(FtHandle, UCHAR);
using SetBitMode = FtStatus(WINAPI*)(FtHandle, UCHAR, UCHAR);
using SetBaudRate = FtStatus(WINAPI*)(FtHandle, ULONG);
using SetTimeouts = FtStatus(WINAPI*)(FtHandle, ULONG, ULONG);
using Purge = FtStatus(WINAPI*)(FtHandle, ULONG);
using Write = FtStatus(WINAPI*)(FtHandle, LPVOID, DWORD, LPDWORD);
using Read = FtStatus(WINAPI*)(FtHandle, LPVOID, DWORD, LPDWORD);

constexpr FtStatus ft_ok = 0, ft_device_not_opened = 3;
constexpr DWORD flag_opened = 1;
constexpr UCHAR mode_reset = 0x00, mode_sync_bitbang = 0x04;
constexpr ULONG purge_rx = 1, purge_tx = 2;
// An exchange of exchange_max bytes is 41 ms of pins: a second each way is
// a chip gone, never a long wait (the library's own default is never).
constexpr ULONG timeout_ms = 1000;

constexpr const char* missing_library =
    "FTDI adapters on Windows need FTDI's D2XX driver (FTD2XX.DLL), which is not installed; "
    "install FTDI's CDM driver package (ftdichip.com) and plug the adapter in again";

std::string device_node(DWORD index) {
    return "FTDI device " + std::to_string(index);
}
} // namespace

struct Usb::Library {
    std::unique_ptr<VendorLibrary> dll;
    CreateDeviceInfoList create_list = nullptr;
    GetDeviceInfoDetail detail = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    ResetDevice reset = nullptr;
    SetUsbParameters set_usb_parameters = nullptr;
    SetLatencyTimer set_latency_timer = nullptr;
    SetBitMode set_bit_mode = nullptr;
    SetBaudRate set_baud_rate = nullptr;
    SetTimeouts set_timeouts = nullptr;
    Purge purge = nullptr;
    Write write = nullptr;
    Read read = nullptr;

    static Library* load(std::string& error) {
        auto l = std::make_unique<Library>();
        l->dll = VendorLibrary::load(L"FTD2XX.DLL");
        if (!l->dll) {
            error = missing_library;
            return nullptr;
        }
        const VendorLibrary& d = *l->dll;
        if (d.bind(l->create_list, "FT_CreateDeviceInfoList") &&
            d.bind(l->detail, "FT_GetDeviceInfoDetail") && d.bind(l->open, "FT_Open") &&
            d.bind(l->close, "FT_Close") && d.bind(l->reset, "FT_ResetDevice") &&
            d.bind(l->set_usb_parameters, "FT_SetUSBParameters") &&
            d.bind(l->set_latency_timer, "FT_SetLatencyTimer") &&
            d.bind(l->set_bit_mode, "FT_SetBitMode") &&
            d.bind(l->set_baud_rate, "FT_SetBaudRate") &&
            d.bind(l->set_timeouts, "FT_SetTimeouts") && d.bind(l->purge, "FT_Purge") &&
            d.bind(l->write, "FT_Write") && d.bind(l->read, "FT_Read"))
            return l.release();
        error = "the FTD2XX.DLL found lacks the calls of FTDI's D2XX library; install FTDI's CDM "
                "driver package (ftdichip.com) again";
        return nullptr;
    }
};

namespace {
// One device of the library's list.
struct Device {
    DWORD index = 0;
    std::uint16_t vid = 0, pid = 0;
    const lines::Chip* chip = nullptr;
    char interface = 'A'; // the letter its description ends in, else A
    bool opened = false;  // held by a program
    std::string serial;
    std::string node() const { return device_node(index); }
};

std::vector<Device> devices(Usb::Library& l) {
    DWORD count = 0;
    if (l.create_list(&count) != ft_ok) return {};
    std::vector<Device> found;
    for (DWORD k = 0; k < count; ++k) {
        DWORD flags = 0, type = 0, id = 0, location = 0;
        char serial[16] = {}, description[64] = {};
        FtHandle handle = nullptr;
        if (l.detail(k, &flags, &type, &id, &location, serial, description, &handle) != ft_ok)
            continue;
        serial[sizeof serial - 1] = description[sizeof description - 1] = 0;
        Device d;
        d.index = k;
        d.vid = std::uint16_t(id >> 16);
        d.pid = std::uint16_t(id);
        d.chip = lines::chip_for_type(type);
        d.opened = flags & flag_opened;
        d.serial = serial;
        // A chip of several ports: its description ends in the port's
        // letter, and the library puts that letter after the chip's serial.
        const std::string text = description;
        if (d.chip && d.chip->last_interface != 'A' && text.size() >= 2 &&
            text[text.size() - 2] == ' ' && text.back() >= 'A' && text.back() <= 'D') {
            d.interface = text.back();
            if (d.serial.size() > 1 && d.serial.back() == d.interface) d.serial.pop_back();
        }
        found.push_back(d);
    }
    return found;
}

// The devices the selector names, one an interface (the one it names, A by
// default), in the order of the default chips when no ids are given.
std::vector<Device> candidates(const std::vector<Device>& all, const Selector& sel) {
    std::vector<Device> found;
    const char interface = sel.interface ? sel.interface : 'A';
    for (const Device& d : all) {
        if (sel.vid ? d.vid != sel.vid || d.pid != sel.pid
                    : lines::default_rank(d.pid) == std::ssize(lines::default_pids))
            continue;
        if (!sel.serial.empty() && sel.serial != d.serial) continue;
        // A chip of one interface answers for any, and one of several for
        // an interface it lacks by its first: their errors name those it has.
        if (d.chip && d.chip->last_interface != 'A' &&
            d.interface != (interface <= d.chip->last_interface ? interface : 'A'))
            continue;
        found.push_back(d);
    }
    if (!sel.vid)
        std::stable_sort(found.begin(), found.end(), [](const Device& a, const Device& b) {
            return lines::default_rank(a.pid) < lines::default_rank(b.pid);
        });
    return found;
}

std::string device_line(const Device& d) {
    return lines::device_line(d.chip, d.vid, d.pid, d.serial, d.node());
}
} // namespace

SearchResult search_adapters(std::span<const Selector> named) {
    SearchResult r;
    for (std::size_t k = 0; k < named.size(); ++k)
        r.looked_for += (k ? ", " : "an FTDI chip ") + format_selector(named[k]);
    std::string problem;
    std::unique_ptr<Usb::Library> l(Usb::Library::load(problem));
    if (!l) {
        // No driver: none to see, which matters only where one is named.
        if (!named.empty()) r.problems.push_back(problem);
        return r;
    }
    const std::vector<Device> all = devices(*l);
    // The chips counted, as Linux counts them by their device nodes: the
    // ports of one chip share its ids and serial.
    std::vector<std::string> counted;
    auto chip_of = [](const Device& d) {
        return wiring::usb_ids(d.vid, d.pid) + " " +
               (d.serial.empty() ? std::to_string(d.index) : d.serial);
    };
    auto seen = [&](const Device& d) {
        return std::find(counted.begin(), counted.end(), chip_of(d)) != counted.end();
    };
    for (const Selector& sel : named)
        for (const Device& d : candidates(all, sel)) {
            if (seen(d)) continue;
            counted.push_back(chip_of(d));
            r.hits.push_back(
                {device_line(d), format_selector({d.vid, d.pid, d.serial, sel.interface})});
        }
    // One line a chip, as on Linux: by its first interface.
    for (const Device& d : all)
        if (d.interface == 'A' && !seen(d))
            r.notes.push_back(lines::not_counted(device_line(d), d.vid, d.pid));
    return r;
}

std::vector<std::string> list_adapters(std::string& problem) {
    std::unique_ptr<Usb::Library> l(Usb::Library::load(problem));
    if (!l) return {};
    std::vector<std::string> found;
    for (const Device& d : devices(*l)) {
        if (d.interface != 'A') continue; // one line a chip, as on Linux
        std::string line = device_line(d);
        if (!d.chip)
            line += ": not a chip that can bit-bang the adapter";
        else if (d.opened)
            line += ": in use by another program";
        else
            line += lines::probe_with(d.vid, d.pid, d.serial);
        found.push_back(line);
    }
    return found;
}

// The order of libftdi's set-up on Linux (ftdi/usb.cpp): the transfer
// sizes, the latency timer, synchronous bit-bang, the clock, the queues.
std::unique_ptr<Usb> Usb::open(const Selector& sel, std::uint8_t outputs, std::string& error) {
    std::unique_ptr<Usb> usb(new Usb);
    usb->library_ = Library::load(error);
    if (!usb->library_) return nullptr;
    Library& l = *usb->library_;
    const std::vector<Device> found = candidates(devices(l), sel);
    if (found.empty()) {
        error = lines::not_found(sel);
        return nullptr;
    }
    const Device& d = found.front();
    usb->who_ = lines::who(d.vid, d.pid, d.node());
    error = lines::unusable(d.chip, sel, usb->who_, d.node());
    if (!error.empty()) return nullptr;
    FtHandle h = nullptr;
    const FtStatus opened = d.opened ? ft_device_not_opened : l.open(int(d.index), &h);
    if (opened != ft_ok) {
        error = opened == ft_device_not_opened
                    ? lines::in_use(usb->who_)
                    : "cannot open " + usb->who_ + ": the D2XX library answered " +
                          std::to_string(opened) + "; plug it in again";
        return nullptr;
    }
    usb->handle_ = h;
    if (l.reset(h) != ft_ok || l.set_usb_parameters(h, read_chunk, exchange_max) != ft_ok ||
        l.set_latency_timer(h, 1) != ft_ok ||
        l.set_bit_mode(h, outputs, mode_sync_bitbang) != ft_ok ||
        l.set_baud_rate(h, d2xx_bitbang_rate) != ft_ok ||
        l.set_timeouts(h, timeout_ms, timeout_ms) != ft_ok ||
        l.purge(h, purge_rx | purge_tx) != ft_ok) {
        error = "cannot set up bit-bang on " + usb->who_ +
                ": the D2XX library refused it; plug it in again";
        return nullptr;
    }
    // As on Linux, the serial where the selector named it.
    usb->description_ =
        lines::description(*d.chip, d.vid, d.pid, sel.serial.empty() ? "" : d.serial);
    return usb;
}

Usb::~Usb() {
    if (library_ && handle_) {
        if (!failed_) library_->set_bit_mode(handle_, 0, mode_reset);
        library_->close(handle_);
    }
    delete library_;
}

bool Usb::exchange(const std::uint8_t* tx, std::uint8_t* rx, std::size_t n) {
    Library& l = *library_;
    DWORD written = 0, got = 0;
    const bool ok = l.write(handle_, const_cast<std::uint8_t*>(tx), DWORD(n), &written) == ft_ok &&
                    written == n && l.read(handle_, rx, DWORD(n), &got) == ft_ok && got == n;
    failed_ = failed_ || !ok;
    return ok;
}

} // namespace pager::ftdi
