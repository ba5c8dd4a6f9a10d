// A stand-in for WCH's CH341DLLA64.DLL with its entry points, behind which a
// CH341A in its I/O mode runs the UIO stream (tests/ch341a/uio_chip.h) on the
// simulated 93C66, as the Linux emulator's chip does: for the Windows
// program's CH341A back end under wine, through its real loading and calls.
// Set by the environment (the test's own):
//   PAGERPROG_CH341_MEMORY=FILE     the pager's memory (512 bytes, as --simulate=FILE)
//   PAGERPROG_CH341_UNPLUG_AFTER=N  the chip vanishes at its call N + 1 that sends
//   PAGERPROG_CH341_NO_DEVICE=1     no programmer plugged in
//   PAGERPROG_CH341_IN_USE=1        the programmer held by another program
//   PAGERPROG_CH341_NO_PAGER=1      no pager on the board: DO floats high
//   PAGERPROG_CH341_STATS=FILE      "key value" lines at the unload
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "ch341a/pins.h"
#include "ch341a/uio_chip.h"
#include "windows/standin.h"

using namespace pager;

namespace {

constexpr std::size_t packet_bytes = 32;
constexpr std::uint64_t wire_ns = 30'000; // one packet on full-speed USB
constexpr ULONG ver_ic_ch341a = 0x20;

using standin::env;

struct Chip : standin::Memory {
    std::unique_ptr<ch341a::emu::UioChip> uio;
    std::uint64_t now_ns = 0;
    std::uint64_t unplug_after = 0, calls = 0, opens = 0, write_reads = 0, writes = 0;
    bool gone = false, open = false;

    Chip() : standin::Memory("PAGERPROG_CH341_MEMORY") {
        const bool no_pager = !env("PAGERPROG_CH341_NO_PAGER").empty();
        uio = std::make_unique<ch341a::emu::UioChip>(no_pager ? nullptr : memory.get(),
                                                     ch341a::PinMap{}, false);
        unplug_after = std::strtoull(env("PAGERPROG_CH341_UNPLUG_AFTER").c_str(), nullptr, 10);
    }
    ~Chip() {
        const std::string path = env("PAGERPROG_CH341_STATS");
        if (path.empty()) return;
        std::ofstream f(path, std::ios::binary);
        f << "out_transfers " << calls << "\nwrite_reads " << write_reads << "\nwrites " << writes
          << "\nopens " << opens << "\nwrite_cycles " << memory->cycles_completed()
          << "\nwrite_enabled " << memory->write_enabled() << "\nviolations "
          << memory->violations() << "\n";
    }

    // One call's packets, one after the other; the answers of those that
    // sample, one read each, joined.
    bool send(const std::uint8_t* b, std::size_t n, std::string& answer) {
        if (!open || gone) return false;
        ++calls;
        if (unplug_after && calls > unplug_after) {
            gone = true;
            return false;
        }
        for (std::size_t at = 0; at < n; at += packet_bytes) {
            now_ns += wire_ns;
            std::vector<std::uint8_t> a;
            uio->run(b + at, std::min(packet_bytes, n - at), now_ns, a);
            answer.append(a.begin(), a.end());
        }
        return true;
    }
};

Chip& chip() {
    static Chip c;
    return c;
}

bool plugged() {
    return env("PAGERPROG_CH341_NO_DEVICE").empty();
}

} // namespace

extern "C" {

__declspec(dllexport) HANDLE WINAPI CH341OpenDevice(ULONG index) {
    if (index != 0 || !plugged() || chip().gone) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!env("PAGERPROG_CH341_IN_USE").empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ++chip().opens;
    chip().open = true;
    return reinterpret_cast<HANDLE>(std::uintptr_t(0x341));
}

__declspec(dllexport) VOID WINAPI CH341CloseDevice(ULONG index) {
    if (index == 0) chip().open = false;
}

__declspec(dllexport) ULONG WINAPI CH341GetVersion() {
    return 0x21;
}

__declspec(dllexport) ULONG WINAPI CH341GetVerIC(ULONG index) {
    return index == 0 && chip().open && !chip().gone ? ver_ic_ch341a : 0;
}

__declspec(dllexport) BOOL WINAPI CH341SetTimeout(ULONG index, ULONG, ULONG) {
    return index == 0 && chip().open;
}

__declspec(dllexport) BOOL WINAPI CH341WriteData(ULONG index, PVOID buffer, PULONG length) {
    std::string answer;
    if (index != 0 || !chip().send(static_cast<std::uint8_t*>(buffer), *length, answer)) {
        *length = 0;
        return FALSE;
    }
    ++chip().writes;
    return answer.empty(); // a stream that samples wants CH341WriteRead
}

// The packets go out, then at most `times` reads of at most `step` bytes.
__declspec(dllexport) BOOL WINAPI
    CH341WriteRead(ULONG index, ULONG write_length, PVOID write, ULONG step, ULONG times,
                   PULONG read_length, PVOID read) {
    *read_length = 0;
    std::string answer;
    if (index != 0 || !chip().send(static_cast<std::uint8_t*>(write), write_length, answer))
        return FALSE;
    ++chip().write_reads;
    const std::size_t room = std::size_t(step) * times;
    const std::size_t n = std::min(room, answer.size());
    std::memcpy(read, answer.data(), n);
    *read_length = ULONG(n);
    return TRUE;
}

} // extern "C"
