// A stand-in for FTDI's FTD2XX.DLL with the entry points the Windows program
// calls, behind which an FT232R (or FT2232H) in synchronous bit-bang runs its pins
// (tests/ftdi/bitbang_chip.h) on the simulated 93C66, as the Linux
// emulator's chip does: for the Windows program's FTDI back end under wine,
// through its real loading and calls. Each byte FT_Write takes is clocked out
// at once and its answer queued for FT_Read, as the driver's reading of the
// chip would leave it.
// Set by the environment (the test's own):
//   PAGERPROG_FTDI_MEMORY=FILE     the pager's memory (512 bytes, as --simulate=FILE)
//   PAGERPROG_FTDI_UNPLUG_AFTER=N  the chip vanishes after N bit-bang bytes
//   PAGERPROG_FTDI_NO_DEVICE=1     no adapter plugged in
//   PAGERPROG_FTDI_IN_USE=1        the adapter held by another program
//   PAGERPROG_FTDI_NO_PAGER=1      no pager on the adapter: DO floats high
//   PAGERPROG_FTDI_CHIP=FT2232H    a two-port chip, two devices of the list:
//                                  the pager behind B, nothing behind A
//   PAGERPROG_FTDI_STATS=FILE      "key value" lines at the unload
#include <windows.h>
// COM's macro for its interfaces, which the adapter selector's field would become.
#undef interface

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "ftdi/bitbang_chip.h"
#include "windows/standin.h"

using namespace pager;

namespace {

using FtStatus = ULONG;
using FtHandle = PVOID;

// The library's own answers (its header's values).
constexpr FtStatus ft_ok = 0, ft_invalid_handle = 1, ft_device_not_found = 2,
                   ft_device_not_opened = 3, ft_io_error = 4, ft_invalid_baud_rate = 7;
constexpr DWORD flag_opened = 1;

// One device of the library's list: a chip's port, with the pager behind
// it or nothing (its loopback unwired too).
struct Port {
    DWORD type, id, location;
    const char* serial;
    const char* description;
    bool pager;
};
constexpr Port ft232r[] = {{5, 0x04036001, 0x11, "PGR00001", "FT232R USB UART", true}};
constexpr Port ft2232h[] = {{6, 0x04036010, 0x21, "FT2ABCDA", "Dual RS232-HS A", false},
                            {6, 0x04036010, 0x22, "FT2ABCDB", "Dual RS232-HS B", true}};

FtHandle handle_of(DWORD index) {
    return reinterpret_cast<FtHandle>(std::uintptr_t(0xF7D1 + index));
}

using standin::env;

struct Chip : standin::Memory {
    std::unique_ptr<ftdi::emu::BitbangChip> pins;
    std::deque<std::uint8_t> answers;
    std::uint64_t unplug_after = 0, bytes = 0;
    std::uint64_t writes = 0, reads = 0, opens = 0, resets = 0, purges = 0;
    ULONG baud = 0, read_timeout = 0, write_timeout = 0, usb_in = 0, usb_out = 0;
    unsigned latency = 16;
    bool gone = false;
    std::span<const Port> ports;
    DWORD opened = 0; // the port open, while is_open
    bool is_open = false;

    Chip() : standin::Memory("PAGERPROG_FTDI_MEMORY") {
        if (env("PAGERPROG_FTDI_CHIP") == "FT2232H")
            ports = ft2232h;
        else
            ports = ft232r;
        unplug_after = std::strtoull(env("PAGERPROG_FTDI_UNPLUG_AFTER").c_str(), nullptr, 10);
    }
    ~Chip() {
        const std::string path = env("PAGERPROG_FTDI_STATS");
        if (path.empty()) return;
        std::ofstream f(path, std::ios::binary);
        // out_transfers: the calls that send, as the Linux emulator counts
        // its bulk OUT transfers.
        f << "out_transfers " << writes << "\nread_calls " << reads << "\nbitbang_bytes " << bytes
          << "\nopens " << opens << "\nresets " << resets << "\npurges " << purges << "\nbaud "
          << baud << "\nbyte_ns " << (pins ? pins->byte_ps / 1000 : 0) << "\nlatency_timer_ms "
          << latency << "\nread_timeout_ms " << read_timeout << "\nwrite_timeout_ms "
          << write_timeout << "\nusb_in " << usb_in << "\nusb_out " << usb_out << "\nwrite_cycles "
          << memory->cycles_completed() << "\nwrite_enabled " << memory->write_enabled()
          << "\nviolations " << memory->violations() << "\n";
    }

    bool plugged() const { return env("PAGERPROG_FTDI_NO_DEVICE").empty() && !gone; }
    bool open() const { return is_open; }
    // The status of a call on `h`: the port open and there.
    FtStatus usable(FtHandle h) const {
        if (!open() || h != handle_of(opened)) return ft_invalid_handle;
        return gone ? ft_io_error : ft_ok;
    }
    // Opens port `index`, its pins from their power-up.
    void open_port(DWORD index) {
        opened = index;
        is_open = true;
        ++opens;
        const bool pager = ports[index].pager && env("PAGERPROG_FTDI_NO_PAGER").empty();
        pins = std::make_unique<ftdi::emu::BitbangChip>(pager ? memory.get() : nullptr,
                                                        ftdi::PinMap{}, ports[index].pager);
    }
};

Chip& chip() {
    static Chip c;
    return c;
}

} // namespace

extern "C" {

__declspec(dllexport) FtStatus WINAPI FT_CreateDeviceInfoList(LPDWORD count) {
    *count = chip().plugged() ? DWORD(chip().ports.size()) : 0;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI
    FT_GetDeviceInfoDetail(DWORD index, LPDWORD flags, LPDWORD type, LPDWORD id, LPDWORD loc_id,
                           LPVOID serial, LPVOID description, FtHandle* handle) {
    Chip& c = chip();
    if (index >= c.ports.size() || !c.plugged()) return ft_device_not_found;
    const Port& p = c.ports[index];
    const bool mine = c.open() && c.opened == index;
    *flags = mine || !env("PAGERPROG_FTDI_IN_USE").empty() ? flag_opened : 0;
    *type = p.type;
    *id = p.id;
    *loc_id = p.location;
    std::strcpy(static_cast<char*>(serial), p.serial);
    std::strcpy(static_cast<char*>(description), p.description);
    *handle = mine ? handle_of(index) : nullptr;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_Open(int index, FtHandle* handle) {
    *handle = nullptr;
    Chip& c = chip();
    if (index < 0 || std::size_t(index) >= c.ports.size() || !c.plugged())
        return ft_device_not_found;
    if (c.open() || !env("PAGERPROG_FTDI_IN_USE").empty()) return ft_device_not_opened;
    c.open_port(DWORD(index));
    *handle = handle_of(DWORD(index));
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_Close(FtHandle h) {
    if (!chip().open() || h != handle_of(chip().opened)) return ft_invalid_handle;
    chip().is_open = false;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_ResetDevice(FtHandle h) {
    if (FtStatus s = chip().usable(h)) return s;
    ++chip().resets;
    chip().answers.clear();
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_SetUSBParameters(FtHandle h, ULONG in, ULONG out) {
    if (FtStatus s = chip().usable(h)) return s;
    chip().usb_in = in;
    chip().usb_out = out;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_SetLatencyTimer(FtHandle h, UCHAR ms) {
    if (FtStatus s = chip().usable(h)) return s;
    chip().latency = ms ? ms : 1;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_SetBitMode(FtHandle h, UCHAR mask, UCHAR mode) {
    if (FtStatus s = chip().usable(h)) return s;
    chip().pins->direction = mask;
    chip().pins->mode = mode;
    chip().answers.clear();
    return ft_ok;
}

// The library passes the value through to the divisor of the 3 MHz base.
__declspec(dllexport) FtStatus WINAPI FT_SetBaudRate(FtHandle h, ULONG baud) {
    if (FtStatus s = chip().usable(h)) return s;
    if (baud < 183 || baud > 3'000'000) return ft_invalid_baud_rate;
    chip().baud = baud;
    chip().pins->set_baud(double(baud));
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_SetTimeouts(FtHandle h, ULONG read_ms, ULONG write_ms) {
    if (FtStatus s = chip().usable(h)) return s;
    chip().read_timeout = read_ms;
    chip().write_timeout = write_ms;
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_Purge(FtHandle h, ULONG mask) {
    if (FtStatus s = chip().usable(h)) return s;
    ++chip().purges;
    if (mask & 1) chip().answers.clear();
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI FT_GetQueueStatus(FtHandle h, LPDWORD rx) {
    if (FtStatus s = chip().usable(h)) return s;
    *rx = DWORD(chip().answers.size());
    return ft_ok;
}

__declspec(dllexport) FtStatus WINAPI
    FT_Write(FtHandle h, LPVOID buffer, DWORD n, LPDWORD written) {
    *written = 0;
    Chip& c = chip();
    if (FtStatus s = c.usable(h)) return s;
    ++c.writes;
    const auto* b = static_cast<const std::uint8_t*>(buffer);
    for (DWORD k = 0; k < n; ++k) {
        if (c.unplug_after && c.bytes >= c.unplug_after) {
            c.gone = true;
            return ft_io_error;
        }
        ++c.bytes;
        std::uint8_t answer = 0;
        if (c.pins->clock(b[k], answer)) c.answers.push_back(answer);
        ++*written;
    }
    return ft_ok;
}

// What answers are there; fewer than asked once the read times out.
__declspec(dllexport) FtStatus WINAPI FT_Read(FtHandle h, LPVOID buffer, DWORD n, LPDWORD got) {
    *got = 0;
    Chip& c = chip();
    if (FtStatus s = c.usable(h)) return s;
    ++c.reads;
    auto* b = static_cast<std::uint8_t*>(buffer);
    while (*got < n && !c.answers.empty()) {
        b[(*got)++] = c.answers.front();
        c.answers.pop_front();
    }
    return ft_ok;
}

} // extern "C"
