#include "backend/pin_wiring.h"

#include <cctype>
#include <cstdlib>

namespace pager {

std::vector<std::string> wiring::split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

bool wiring::parse_usb_id(const std::string& text, std::uint16_t& out) {
    std::string t = text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() > 4) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = std::uint16_t(std::strtoul(t.c_str(), nullptr, 16));
    return true;
}

std::string wiring::lowest_pin(std::uint8_t mask) {
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k)) return "D" + std::to_string(k);
    return "none";
}

std::string shared_pin_error(std::span<const WiredLine> lines) {
    for (std::size_t a = 0; a < lines.size(); ++a)
        for (std::size_t b = a + 1; b < lines.size(); ++b) {
            const std::uint8_t both = lines[a].pins & lines[b].pins;
            if (!both) continue;
            const std::string pin = wiring::lowest_pin(both);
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
