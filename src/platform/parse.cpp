#include "platform/parse.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

std::string printable(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty()) return false;
    int base = 10;
    std::string digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    for (char c : digits) {
        bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                             : std::isdigit(static_cast<unsigned char>(c));
        if (!ok) return false;
    }
    if (digits.empty() || digits.size() > (base == 16 ? 16u : 20u)) return false;
    errno = 0;
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, base);
    if (errno || v > max) return false;
    out = v;
    return true;
}

} // namespace pager
