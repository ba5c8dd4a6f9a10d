#include "backend/pin_wiring.h"

namespace pager {

namespace {
std::string lowest_pin(std::uint8_t mask) {
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k)) return "D" + std::to_string(k);
    return "none";
}
} // namespace

std::string shared_pin_error(std::span<const WiredLine> lines) {
    for (std::size_t a = 0; a < lines.size(); ++a)
        for (std::size_t b = a + 1; b < lines.size(); ++b) {
            const std::uint8_t both = lines[a].pins & lines[b].pins;
            if (!both) continue;
            const std::string pin = lowest_pin(both);
            const WiredLine* in = lines[a].input ? &lines[a] : lines[b].input ? &lines[b] : nullptr;
            const WiredLine* other = in == &lines[a] ? &lines[b] : &lines[a];
            if (in && !other->input)
                return std::string("--pins: ") + in->name + " must be an input, but " + pin +
                       " drives " + other->name + "; give " + in->name + " a pin of its own";
            return std::string("--pins: ") + lines[a].name + " and " + lines[b].name + " share " +
                   pin + "; give each line its own pin";
        }
    return "";
}

} // namespace pager
