#include "platform/parse.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pager {

namespace {
// The length of the well-formed UTF-8 sequence at the front of `rest` that
// encodes a character from U+00A0 up, or 0. Overlong forms, surrogates, code
// points above U+10FFFF, stray continuation bytes and cut sequences are not;
// neither is C2 80 to C2 9F, the C1 controls a terminal would obey.
std::size_t utf8_length(std::string_view rest) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        if (c == 0xC2) low = 0xA0;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    }
    if (n == 0 || rest.size() < n || b(1) < low || b(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

// The length of the character at the front of `rest` that is shown as it is,
// or 0 when its first byte is escaped.
std::size_t kept_length(std::string_view rest, const Escaping& how) {
    const auto c = static_cast<unsigned char>(rest.front());
    if (c < 0x20 || c == 0x7F) return 0;
    if (c < 0x80) return 1;
    switch (how.high) {
    case Escaping::High::kept:
        return 1;
    case Escaping::High::text:
        return utf8_length(rest);
    case Escaping::High::escaped:
        break;
    }
    return 0;
}
} // namespace

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    return escaped(text, {Escaping::High::text});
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
