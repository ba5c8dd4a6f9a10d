/*
 * Turns register reads and writes into calls on the bus, keeping no register copy here.
 */
#include "link/registers.h"

namespace pager {

std::uint8_t RegisterView::in(std::uint16_t address) {
    if (address == base_) return bus_.lines();
    if (address == base_ + 1) return std::uint8_t(other_status | bus_.inputs());
    return 0xFF;
}

void RegisterView::out(std::uint16_t address, std::uint8_t value) {
    if (address != base_) return;
    const std::uint8_t now = bus_.lines();
    // The cast drops the bit shifted past 0x80, ending the loop; 0x03 over 0x01 raises only 0x02.
    for (std::uint8_t bit = 1; bit; bit = std::uint8_t(bit << 1)) {
        if ((value ^ now) & bit) {
            if (value & bit)
                bus_.raise(bit);
            else
                bus_.lower(bit);
        }
    }
}

} // namespace pager
