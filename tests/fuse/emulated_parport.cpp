/*
 * Plays a parallel port in memory and answers the ppdev ioctls on it. The registers and counters
 * belong to the port and are shared by all open files, while each handle has its own exclusive,
 * registered and claimed flags. A caller opens a handle, may ask for PPEXCL, and must get PPCLAIM
 * through before a register access is answered. A data write drives the attached memory's lines,
 * and the memory's answer comes back through a later status read.
 */
#include "emulated_parport.h"

#include <cerrno>
#include <cstdio>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "hw/hardware.h"
#include "platform/ports.h"

namespace pager::fuse_test {

int EmulatedParport::open(std::uint64_t handle) {
    if (deny_) return -EACCES; // as a device node owned by root:lp, mode 0660
    handles_[handle] = Handle{};
    ++n_.opens;
    return 0;
}

void EmulatedParport::close(std::uint64_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    // Counted before the erase, while the flag can still be read. Erasing the handle also ends its
    // registration, so an exclusive claim by another handle can succeed again.
    if (it->second.claimed) ++n_.closed_claimed; // the driver releases it then
    handles_.erase(it);
}

std::uint8_t EmulatedParport::status() {
    if (!adapter_) return idle_status;
    // Both adapter inputs start low and are set again from their sources: 0x7F without bits 4 and
    // 5 is 0x4F. With data 0x00 and DO high the result is 0x6F, with data 0x02 it is 0x7F.
    std::uint8_t s = idle_status & ~(hw::status::LOOP_IN | hw::status::DO);
    if (data_ & hw::line::LOOP) s |= hw::status::LOOP_IN;            // loopback: pin 3 to pin 13
    bool dout = memory_ ? memory_->sample_do(monotonic_ns()) : true; // DO pulled up
    if (dout) s |= hw::status::DO;
    return s;
}

void EmulatedParport::data_written() {
    // In reverse the latch still takes the written byte, but the lines are not driven, so the
    // memory must see no edge.
    if (adapter_ && memory_ && !reverse_)
        memory_->drive(data_ & hw::line::CS, data_ & hw::line::SK, data_ & hw::line::DI,
                       monotonic_ns());
}

int EmulatedParport::ioctl(std::uint64_t handle, unsigned cmd, void* data) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return -EBADF;
    Handle& h = it->second;
    // Dereferences data only when called, so PPCLAIM, PPRELEASE and other commands without a byte
    // argument never touch the pointer.
    auto byte = [data]() -> std::uint8_t& { return *static_cast<std::uint8_t*>(data); };

    switch (cmd) {
    case PPEXCL:
        // Only before the registration that the first claim makes.
        if (h.registered) return h.excl ? 0 : -EINVAL;
        h.excl = true;
        return 0;
    case PPCLAIM: {
        if (h.claimed) return -EINVAL;
        // Tested before the registration, so a handle refused here stays unregistered and may
        // still ask for PPEXCL.
        if (held_elsewhere_) {
            ++n_.refused;
            return -EBUSY;
        }
        if (!h.registered) {
            // An exclusive registration wants the port alone, and nobody
            // registers beside an exclusive one: the driver answers ENXIO.
            for (auto& [other, oh] : handles_) {
                // Registration outlasts PPRELEASE, so a handle that has released the port but is
                // still open counts here too.
                if (other == handle || !oh.registered) continue;
                if (h.excl || oh.excl) {
                    ++n_.refused;
                    return -ENXIO;
                }
            }
            h.registered = true;
        }
        for (auto& [other, oh] : handles_)
            if (other != handle && oh.claimed) {
                ++n_.refused;
                return -EBUSY; // the driver would block here; a test must not
            }
        h.claimed = true;
        ++n_.claims;
        return 0;
    }
    default:
        break;
    }

    // Everything else needs the claim.
    if (!h.claimed) return -EINVAL;
    switch (cmd) {
    case PPRELEASE:
        h.claimed = false;
        ++n_.releases;
        return 0;
    case PPRDATA:
        ++n_.accesses;
        byte() = reverse_ ? 0xFF : data_;
        return 0;
    case PPWDATA:
        ++n_.accesses;
        data_ = byte();
        data_written();
        return 0;
    case PPRSTATUS:
        ++n_.accesses;
        byte() = status();
        return 0;
    case PPRCONTROL:
        ++n_.accesses;
        byte() = control_;
        return 0;
    case PPWCONTROL:
        ++n_.accesses;
        // For example, writing 0x25 leaves 0x05 in the register.
        control_ = byte() & 0x0F; // the driver writes the four line bits only
        return 0;
    case PPDATADIR:
        reverse_ = *static_cast<int*>(data) != 0;
        return 0;
    default:
        return -ENOTTY;
    }
}

// FuseServer::state splits this line at blanks, matches the first word with the port name and cuts
// the others at '=', so every field must stay a single key=value word.
std::string EmulatedParport::state_line(const std::string& name) const {
    bool claimed = false, open_excl = false;
    for (auto& [id, h] : handles_) {
        claimed = claimed || h.claimed;
        open_excl = open_excl || (h.registered && h.excl);
    }
    char line[320];
    std::snprintf(line, sizeof line,
                  "%s base=0x%X data=0x%02X control=0x%02X dir=%s open=%zu claimed=%d excl=%d "
                  "opens=%u claims=%u releases=%u closed_claimed=%u refused=%u accesses=%llu\n",
                  name.c_str(), base_, data_, control_, reverse_ ? "reverse" : "forward",
                  handles_.size(), claimed ? 1 : 0, open_excl ? 1 : 0, n_.opens, n_.claims,
                  n_.releases, n_.closed_claimed, n_.refused,
                  static_cast<unsigned long long>(n_.accesses));
    return line;
}

} // namespace pager::fuse_test
