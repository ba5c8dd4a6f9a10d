// The CH341A on Windows: WCH's CH341DLLA64.DLL (the CH341PAR driver's),
// loaded at run time. CH341WriteRead carries the UIO stream unchanged, the
// packets that sample each answered by one read of the call; at most 4096
// bytes go in one call, so a longer batch is split at a packet's edge.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "backend/usb_bus.h"
#include "backend/vendor_library.h"
#include "ch341a/usb.h"

namespace pager::ch341a {

namespace {
using OpenDevice = HANDLE(WINAPI*)(ULONG);
using CloseDevice = VOID(WINAPI*)(ULONG);
using GetVerIC = ULONG(WINAPI*)(ULONG);
using SetTimeout = BOOL(WINAPI*)(ULONG, ULONG, ULONG);
using WriteData = BOOL(WINAPI*)(ULONG, PVOID, PULONG);
using WriteRead = BOOL(WINAPI*)(ULONG, ULONG, PVOID, ULONG, ULONG, PULONG, PVOID);

// The scan below tries indexes 0 to 15 and looks at none beyond.
constexpr unsigned max_devices = 16;
constexpr std::size_t call_bytes = 4096; // the library's buffer
constexpr const char* missing_library =
    "CH341A adapters on Windows need WCH's CH341PAR driver (CH341DLLA64.DLL), which is not "
    "installed; install CH341PAR (wch-ic.com) and plug the programmer in again";

std::string device_name(unsigned index) {
    return "CH341 device " + std::to_string(index);
}
} // namespace

// The entry points hold addresses inside `dll`, so they may be called only while this object
// lives. Whoever takes the pointer from load() owns it: the scans wrap it in a unique_ptr, an
// opened Usb deletes it in its destructor.
struct Usb::Library {
    std::unique_ptr<VendorLibrary> dll;
    OpenDevice open = nullptr;
    CloseDevice close = nullptr;
    GetVerIC ver_ic = nullptr;
    SetTimeout set_timeout = nullptr;
    WriteData write = nullptr;
    WriteRead write_read = nullptr;

    static Library* load(std::string& error) {
        auto l = std::make_unique<Library>();
        l->dll = VendorLibrary::load(L"CH341DLLA64.DLL");
        if (!l->dll) {
            error = missing_library;
            return nullptr;
        }
        const VendorLibrary& d = *l->dll;
        // All six calls must bind or the load fails, so the callers use the pointers without a
        // null check. Until release() the unique_ptr frees the half-filled object on each failing
        // path.
        if (d.bind(l->open, "CH341OpenDevice") && d.bind(l->close, "CH341CloseDevice") &&
            d.bind(l->ver_ic, "CH341GetVerIC") && d.bind(l->set_timeout, "CH341SetTimeout") &&
            d.bind(l->write, "CH341WriteData") && d.bind(l->write_read, "CH341WriteRead"))
            return l.release();
        error = "the CH341DLLA64.DLL found lacks the calls of WCH's library; install CH341PAR "
                "(wch-ic.com) again";
        return nullptr;
    }
};

namespace {
// The devices the library opens, each closed again at once.
std::vector<unsigned> present(Usb::Library& l) {
    std::vector<unsigned> found;
    for (unsigned k = 0; k < max_devices; ++k) {
        // An index that does not open is skipped, not taken as the end, so a gap in the numbering
        // hides no later device.
        if (l.open(k) == INVALID_HANDLE_VALUE) continue;
        l.close(k);
        found.push_back(k);
    }
    return found;
}
} // namespace

SearchResult search_adapters(std::span<const Selector>) {
    SearchResult r;
    r.looked_for = "a CH341A programmer (" + usb_ids(Selector::default_vid, Selector::default_pid) +
                   ", WCH's CH341PAR)";
    std::string error;
    // The load error is dropped here: the search then has no hits but still says what it looked
    // for. list_adapters() passes the same line on as its `problem`.
    std::unique_ptr<Usb::Library> l(Usb::Library::load(error));
    if (!l) return r; // no driver: none to find
    for (unsigned k : present(*l))
        r.hits.push_back({"CH341A " + usb_ids(Selector::default_vid, Selector::default_pid) +
                              " at " + device_name(k),
                          "ch341a"});
    return r;
}

std::vector<std::string> list_adapters(std::string& problem) {
    std::unique_ptr<Usb::Library> l(Usb::Library::load(problem));
    if (!l) return {};
    std::vector<std::string> lines;
    for (unsigned k : present(*l))
        lines.push_back("CH341A " + usb_ids(Selector::default_vid, Selector::default_pid) + " at " +
                        device_name(k) + ": pagerprog probe --adapter=ch341a");
    return lines;
}

std::unique_ptr<Usb> Usb::open(const Selector& sel, std::string& error) {
    // The constructor is private, so make_unique cannot reach it. Each early return below destroys
    // this object, and its destructor undoes just what was done so far.
    std::unique_ptr<Usb> usb(new Usb);
    usb->library_ = Library::load(error);
    if (!usb->library_) return nullptr;
    Library& l = *usb->library_;
    const std::string who =
        "the CH341A programmer " + usb_ids(sel.vid, sel.pid) + " at " + device_name(usb->index_);
    // Cleared first so that the code read after a failed open is not one left by an earlier call;
    // if the library sets none, the error falls to the not-found lines.
    SetLastError(0);
    if (l.open(usb->index_) == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_BUSY)
            error = who + " is in use by another program; end that program and try again";
        else if (sel == Selector{})
            error = "no CH341A programmer (" + usb_ids(sel.vid, sel.pid) +
                    ") found on USB; plug it in, or name it with --adapter=ch341a:VID:PID";
        else
            error = "no USB device " + usb_ids(sel.vid, sel.pid) +
                    " found on USB; plug the programmer in, or check its ids with lsusb";
        return nullptr;
    }
    // Set before the version is read, so that a chip giving no version is still closed by the
    // destructor.
    usb->claimed_ = true;
    usb->version_ = std::uint16_t(l.ver_ic(usb->index_));
    if (!usb->version_) {
        error = who + " does not answer (no version); plug it in again";
        return nullptr;
    }
    usb->description_ = "CH341A " + usb_ids(sel.vid, sel.pid) + " at " + device_name(usb->index_);
    return usb;
}

Usb::~Usb() {
    // The close goes through the library, so it must come before the delete.
    if (library_ && claimed_) library_->close(index_);
    delete library_;
}

namespace {
// The samples a packet of the stream asks for: its sub-commands 0x00 to 0x1F
// before its end.
std::size_t samples_in(const std::uint8_t* p, std::size_t n) {
    std::size_t count = 0;
    // Starts at 1 because a packet's first byte is not a sub-command. The top three bits tell the
    // kind: 0x05 & 0xE0 is 0 and counts as a sample, 0x85 & 0xE0 is 0x80 and does not.
    for (std::size_t k = 1; k < n && (p[k] & 0xE0) != uio::end; ++k)
        count += (p[k] & 0xE0) == 0 ? 1 : 0;
    return count;
}
} // namespace

bool Usb::run(const Batch& batch, std::vector<std::vector<std::uint8_t>>& answers) {
    Library& l = *library_;
    const unsigned timeout = timeout_for(batch);
    // One limit for writes and reads, worked out for the whole batch though each call below
    // carries at most 4096 bytes of it. With 30 ms of chip and wire time it is 1000 + 30 * 2 =
    // 1060 ms.
    l.set_timeout(index_, timeout, timeout);
    for (std::size_t at = 0; at < batch.out.size(); at += call_bytes) {
        const std::size_t len = std::min(call_bytes, batch.out.size() - at);
        // A copy, because the library takes a non-const pointer and the batch is const.
        std::vector<std::uint8_t> out(batch.out.begin() + long(at),
                                      batch.out.begin() + long(at + len));
        // One entry for each packet that samples, in stream order; packets without samples leave
        // none. Its size is thus the number of reads to ask for.
        std::vector<std::size_t> counts;
        for (std::size_t p = 0; p < len; p += packet_size)
            if (std::size_t c = samples_in(out.data() + p, std::min(packet_size, len - p)))
                counts.push_back(c);
        ULONG read = 0;
        BOOL ok;
        // Room for a full packet per read, and never empty.
        std::vector<std::uint8_t> in(std::max<std::size_t>(1, counts.size() * packet_size));
        if (counts.empty()) {
            // `read` carries the length in and the count written out. It is zeroed afterwards so
            // that the check against `wanted`, 0 here, holds.
            read = ULONG(len);
            ok = l.write(index_, out.data(), &read) && read == len;
            read = 0;
        } else {
            ok = l.write_read(index_, ULONG(len), out.data(), ULONG(packet_size),
                              ULONG(counts.size()), &read, in.data());
        }
        if (!ok) {
            fail("stopped answering (unplugged?)");
            return false;
        }
        std::size_t wanted = 0;
        for (std::size_t c : counts)
            wanted += c;
        // The answers come back end to end with no marks between them, so a wrong total means the
        // bytes can no longer be matched to their packets.
        if (read != wanted) {
            fail("lost its place in the stream (" + std::to_string(read) + " bytes answered " +
                 std::to_string(wanted) + " samples)");
            return false;
        }
        std::size_t from = 0;
        // Cuts the bytes back into one answer per sampling packet: counts of 3 and 2 give in[0..2]
        // and in[3..4]. The counter therefore counts packets answered, not library calls.
        for (std::size_t c : counts) {
            answers.emplace_back(in.begin() + long(from), in.begin() + long(from + c));
            from += c;
            ++in_transfers_;
        }
    }
    return true;
}

} // namespace pager::ch341a
