#include "platform/parse.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

namespace {
// The length of the character at the front of `rest` that is shown as it is,
// or 0 when its first byte is escaped.
std::size_t kept_length(std::string_view rest, const Escaping& how) {
    const auto c = static_cast<unsigned char>(rest.front());
    if (c < 0x20 || c == 0x7F) return 0;
    if (c >= 0x80) return how.high == Escaping::High::kept ? 1 : 0;
    return 1;
}
} // namespace

std::string escaped(std::string_view text, const Escaping& how) {
    const char* hex = how.capital_hex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    while (!text.empty()) {
        const char c = text.front();
        std::size_t n = kept_length(text, how);
        if (how.quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
            n = 1;
        } else if (n) {
            out.append(text.substr(0, n));
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
            n = 1;
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string printable(const std::string& text) {
    return escaped(text, {});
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
