/*
 * Turns option text into pieces and USB ids, turns pin masks and ids back into text for messages,
 * and finds the first two lines wired to the same pin.
 */
#include "backend/pin_wiring.h"

#include <cctype>
#include <cstdlib>

#include "platform/hex.h"

namespace pager {

std::vector<std::string> wiring::split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        // At the last piece `at` is npos, and substr cuts the huge count to what is left. "a,,b"
        // gives "a", "" and "b"; an empty text gives one empty piece.
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

bool wiring::parse_usb_id(const std::string& text, std::uint16_t& out) {
    std::string t = text;
    // A bare "0x" keeps its x and so fails the digit check below.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    // Four digits at most, so the value fits 16 bits and the cast loses nothing.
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

std::string wiring::pins_name(std::uint8_t mask) {
    std::string s;
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k)) s += (s.empty() ? "D" : "+D") + std::to_string(k);
    return s.empty() ? "none" : s;
}

std::string wiring::usb_ids(std::uint16_t vid, std::uint16_t pid) {
    return hex4(vid, Hex::usb_id) + ":" + hex4(pid, Hex::usb_id);
}

std::string shared_pin_error(const wiring::PinMasks& pins) {
    using wiring::line_name;
    for (int a = 0; a < wiring::line_count; ++a)
        for (int b = a + 1; b < wiring::line_count; ++b) {
            // A line without a pin has mask 0 and clashes with nothing.
            const std::uint8_t both = pins[std::size_t(a)] & pins[std::size_t(b)];
            if (!both) continue;
            const std::string pin = wiring::lowest_pin(both);
            const bool in_a = wiring::is_input(wiring::Line(a));
            const bool in_b = wiring::is_input(wiring::Line(b));
            // An input sharing with an output gets its own message, whichever comes first: DO and
            // POWER both on D1 says DO must be an input, but D1 drives POWER. Two inputs or two
            // outputs fall through to the plain message.
            const int in = in_a ? a : in_b ? b : -1;
            const int other = in == a ? b : a;
            if (in >= 0 && !wiring::is_input(wiring::Line(other)))
                return std::string("--pins: ") + line_name[std::size_t(in)] +
                       " must be an input, but " + pin + " drives " +
                       line_name[std::size_t(other)] + "; give " + line_name[std::size_t(in)] +
                       " a pin of its own";
            return std::string("--pins: ") + line_name[std::size_t(a)] + " and " +
                   line_name[std::size_t(b)] + " share " + pin + "; give each line its own pin";
        }
    return "";
}

} // namespace pager
