// What the CH341A's transports share, libusb's on Linux and WCH's library's
// on Windows: an exchange's bookkeeping and the line of a chip that stopped
// answering. Each transport's own `run` moves the bytes.
#include <utility>

#include "ch341a/usb.h"

namespace pager::ch341a {

void Usb::fail(const std::string& why) {
    if (fault_.empty())
        fault_ = "the " + description_.substr(0, description_.find(" at ")) + " " + why +
                 "; plug it in again and repeat the operation";
}

bool Usb::exchange(const Batch& batch, std::vector<std::uint8_t>& samples) {
    samples.assign(batch.samples, 0);
    if (batch.out.empty()) return fault_.empty();
    if (!fault_.empty()) return false;
    ++exchanges_;
    std::vector<std::uint8_t> got;
    if (!run(batch, got)) return false; // samples stay all 0
    samples = std::move(got);
    return true;
}

} // namespace pager::ch341a
