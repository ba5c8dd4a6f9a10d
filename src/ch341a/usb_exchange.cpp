// What the CH341A's transports share, libusb's on Linux and WCH's library's
// on Windows: an exchange's bookkeeping, its timeout, its answers made
// samples and the line of a chip that stopped answering. Each transport's
// own `run` moves the bytes.
#include <utility>

#include "ch341a/usb.h"

namespace pager::ch341a {

void Usb::fail(const std::string& why) {
    if (fault_.empty())
        fault_ = "the " + description_.substr(0, description_.find(" at ")) + " " + why +
                 "; plug it in again and repeat the operation";
}

unsigned timeout_for(const Batch& batch) {
    return timeout_ms +
           unsigned((batch.chip_ns + 2 * batch.packets() * std::uint64_t(packet_wire_ns)) /
                    1'000'000 * 2);
}

bool Usb::exchange(const Batch& batch, std::vector<std::uint8_t>& samples) {
    samples.assign(batch.samples, 0);
    if (batch.out.empty()) return fault_.empty();
    if (!fault_.empty()) return false;
    ++exchanges_;
    std::vector<std::vector<std::uint8_t>> answers;
    if (!run(batch, answers)) return false; // samples stay all 0
    auto all = Stream::answer(batch, answers);
    if (!all) {
        fail("lost its place in the stream");
        return false;
    }
    samples = std::move(*all);
    return true;
}

} // namespace pager::ch341a
