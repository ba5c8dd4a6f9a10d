#include "image/profile.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "image/layout.h"
#include "image/settings.h"
#include "platform/cp437.h"
#include "platform/parse.h"

namespace pager {

const std::array<const char*, 16> profile_keys = {
    nullptr,     "address_a",    "address_b", "address_c", "address_d",   "address_e",
    "baud_rate", "antenna_set",  "polarity",  "language",  "date_format", "lockout",
    "call_type", "unread_alert", "ota",       "greeting",
};

int profile_field(std::string_view key) {
    for (int f = 1; f <= profile_fields; ++f)
        if (key == profile_keys[std::size_t(f)]) return f;
    return 0;
}

namespace {
constexpr int first_spf_field = 6, greeting_field = 15;

// The display's texts, in the order of the codes they name.
constexpr const char* baud_texts[4] = {nullptr, "2400 ", "512 ", "1200 "}; // by bits 4-5
constexpr const char* language_texts[5] = {
    "English         ", "Cyrillic         ", "Linguist        ",
    "Spanish         ", "Portuguess       ",
};
constexpr const char* call_texts[3] = {
    "Alphanumeric       ",
    "1,5 address numeric",
    "All numeric        ",
};

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::string> named(const char* text) {
    if (!text) return std::nullopt;
    return trimmed(text);
}

// The values a choice field can take, as the profile writes them.
std::vector<std::string> choices(int field) {
    switch (field) {
    case 6:
        return {"512", "1200", "2400"};
    case 7:
        return {"0", "1"};
    case 8:
        return {"Positive", "Negative"};
    case 9: {
        std::vector<std::string> v;
        for (const char* t : language_texts)
            v.push_back(trimmed(t));
        return v;
    }
    case 10:
        return {"MM-DD-YY", "DD-MM-YY"};
    case 11:
        return {"Disable", "30 Seconds", "60 Seconds"};
    case 12:
        return {"Alphanumeric", "1,5 address numeric", "All numeric"};
    default: // 13, 14
        return {"Disable", "Enable"};
    }
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// A profile's values are the pager's bytes: every one outside printable
// ASCII is written \xNN, which the quotes take back.
constexpr Escaping pager_bytes{Escaping::High::escaped, true};

std::string shown_bytes(std::string_view text) {
    return escaped(text, pager_bytes);
}

// The greeting's 16 bytes as a profile value: trailing blanks dropped (a read
// pads with them), quoted when blanks lead or a byte needs an escape.
std::string greeting_text(const std::string& bytes) {
    std::string g = bytes;
    while (!g.empty() && g.back() == ' ')
        g.pop_back();
    const bool plain = (g.empty() || (g.front() != ' ' && g.front() != '"')) &&
                       g.find('\\') == std::string::npos && shown_bytes(g) == g;
    if (plain) return g;
    Escaping in_quotes = pager_bytes;
    in_quotes.quoted = true;
    return "\"" + escaped(g, in_quotes) + "\"";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value in double quotes keeps its blanks and takes \" \\ and \xNN.
bool unquote(std::string_view text, std::string& out, std::string& error) {
    out.clear();
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        out = std::string(text);
        if (!text.empty() && text.front() == '"') {
            // A closing quote with more after it, or none at all.
            for (std::size_t i = 1; i < text.size(); ++i) {
                if (text[i] == '\\') {
                    ++i;
                } else if (text[i] == '"') {
                    error = "text after the closing quote; put it inside the quotes or remove it";
                    return false;
                }
            }
            error = "the value opens a quote it does not close; end it with \"";
            return false;
        }
        return true;
    }
    std::string_view in = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            if (in[i] == '"') {
                error = "a \" inside the quotes must be written \\\"";
                return false;
            }
            out += in[i];
            continue;
        }
        if (i + 1 < in.size() && (in[i + 1] == '"' || in[i + 1] == '\\')) {
            out += in[++i];
        } else if (i + 3 < in.size() + 0 && in[i + 1] == 'x' && hex_digit(in[i + 2]) >= 0 &&
                   hex_digit(in[i + 3]) >= 0) {
            out += char(hex_digit(in[i + 2]) * 16 + hex_digit(in[i + 3]));
            i += 3;
        } else {
            error = "unknown escape in the quotes; use \\\", \\\\ or \\xNN";
            return false;
        }
    }
    return true;
}

std::string list_of(const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += i + 1 == v.size() ? " or " : ", ";
        s += v[i];
    }
    return s;
}

std::optional<std::string> shown_value(int field) {
    const std::uint32_t spf_word = eepary[8];
    switch (field) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return std::to_string(address_field(field));
    case 6:
        return named(baud_text(spf_word));
    case 7:
        return named(antenna_text(spf_word));
    case 8:
        return named(polarity_text(spf_word));
    case 9:
        return named(language_text(spf_word));
    case 10:
        return named(date_format_text(Date_Format));
    case 11:
        return named(lockout_text(ReAlert_Time, Re1Alert_Count));
    case 12:
        return named(call_type_text(Alpha_call));
    case 13:
        return named(unread_alert_text(Alert_time));
    case 14:
        return named(ota_text(ota));
    default:
        return std::string(reinterpret_cast<const char*>(welcome.data()), welcome.size());
    }
}

void set_spf_bits(std::uint32_t mask, std::uint32_t bits) {
    eepary[8] = (eepary[8] & ~mask) | (bits & mask);
}

// The record as the form's keys leave it on this value (the Space key's
// state variables, SPF bits and lockout count; address entry; greeting
// entry with the main loop's padding).
void set_value(int field, const std::string& v) {
    const std::vector<std::string> c = field >= first_spf_field && field < greeting_field
                                           ? choices(field)
                                           : std::vector<std::string>{};
    int index = 0;
    while (index < int(c.size()) && c[std::size_t(index)] != v)
        ++index;
    switch (field) {
    case 6: {
        static constexpr std::uint8_t codes[3] = {0x20, 0x30, 0x10};
        code.baud_rate = codes[index];
        set_spf_bits(spf::baud, codes[index]);
        break;
    }
    case 7:
        code.beep_tone = std::uint8_t((code.beep_tone & ~1u) | unsigned(index));
        set_spf_bits(spf::antenna, index ? spf::antenna : 0);
        break;
    case 8:
        code.polarity = index ? 0x80 : 0;
        set_spf_bits(spf::polarity, index ? spf::polarity : 0);
        break;
    case 9:
        code.language = std::uint8_t(index);
        set_spf_bits(spf::language, std::uint32_t(index) << 12);
        break;
    case 10: // 0 MM-DD-YY sets bit 3, 1 DD-MM-YY clears it
        Date_Format = std::uint32_t(index);
        set_spf_bits(spf::date_month_first, index ? 0 : spf::date_month_first);
        break;
    case 11: {
        static constexpr std::uint32_t counts[3] = {0, 54, 104};
        ReAlert_Time = std::uint32_t(index);
        ReAlert_Count = counts[index];
        set_spf_bits(spf::lockout, index ? spf::lockout : 0);
        break;
    }
    case 12:
        Alpha_call = std::uint16_t(index);
        break;
    case 13:
        Alert_time = index ? 30 : 0;
        break;
    case 14:
        ota = std::int16_t(index);
        break;
    case greeting_field:
        std::memcpy(welcome.data(), v.data(), welcome.size());
        break;
    default:
        address_field(field) = std::uint32_t(std::stoul(v));
        break;
    }
}

} // namespace

const char* baud_text(std::uint32_t spf_word) {
    return baud_texts[(spf_word & spf::baud) >> 4];
}
const char* antenna_text(std::uint32_t spf_word) {
    return (spf_word & spf::antenna) ? "1" : "0";
}
const char* polarity_text(std::uint32_t spf_word) {
    return (spf_word & spf::polarity) ? "Negative" : "Positive";
}
const char* language_text(std::uint32_t spf_word) {
    const std::uint32_t lang = (spf_word & spf::language) >> 12;
    return lang < 5 ? language_texts[lang] : nullptr;
}
const char* date_format_text(std::uint32_t date_format) {
    return date_format == 1 ? "DD-MM-YY" : "MM-DD-YY";
}
const char* lockout_text(std::uint32_t state, std::uint32_t count_read) {
    if (state != 1) return "Disable      ";
    return count_read == 54 ? "30 Seconds" : "60 Seconds";
}
const char* call_type_text(std::uint32_t call_type) {
    return call_type <= 2 ? call_texts[call_type] : nullptr;
}
const char* unread_alert_text(std::uint32_t alert_time) {
    if (alert_time == 0) return "Disable";
    if (alert_time == 30) return "Enable ";
    return nullptr;
}
const char* ota_text(std::int32_t ota_value) {
    if (ota_value == 0) return "Disable";
    if (ota_value == 1) return "Enable ";
    return nullptr;
}

void follow_spf_word() {
    if (baud_text(eepary[8])) code.baud_rate = std::uint8_t(eepary[8] & spf::baud);
    if (language_text(eepary[8])) code.language = std::uint8_t((eepary[8] & spf::language) >> 12);
}

Profile profile_of_settings() {
    Profile p;
    for (int f = 1; f <= profile_fields; ++f)
        p.values[std::size_t(f)] = shown_value(f);
    return p;
}

std::string check_value(int field, std::string_view text, std::string& canonical) {
    if (field == greeting_field) {
        std::string bytes, error;
        if (!unquote(text, bytes, error)) return error;
        if (bytes.size() > welcome.size())
            return "'" + shown_bytes(bytes) + "' has " + std::to_string(bytes.size()) +
                   " characters; the form holds 16";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c < 32 || c > 127)
                return "character " + std::to_string(i + 1) + " (" +
                       shown_bytes(std::string(1, char(c))) +
                       ") cannot be entered on the form; use the characters from space to ~ "
                       "and \\x7F (codes 32 to 127)";
        }
        bytes.resize(welcome.size(), ' ');
        canonical = bytes;
        return {};
    }
    std::string value, error;
    if (!unquote(text, value, error)) return error;
    if (field >= 1 && field <= 5) {
        bool digits = !value.empty() && value.size() <= 10;
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        const unsigned long a = digits ? std::stoul(value) : 0;
        if (!digits || (a != 0 && (a < lowest_address || a > highest_address)))
            return "'" + shown_bytes(value) +
                   "' is not an address the form can hold; use 0 (not used) or 8 to 2097151";
        canonical = std::to_string(a);
        return {};
    }
    const std::vector<std::string> c = choices(field);
    for (const std::string& name : c)
        if (same_text(value, name)) {
            canonical = name;
            return {};
        }
    if (field == 9 && same_text(value, "Portuguese")) { // the Space key's spelling
        canonical = c[4];
        return {};
    }
    return "'" + shown_bytes(value) + "' is not a value the form shows here; use " + list_of(c);
}

namespace {
bool put_value(Profile& p, std::string_view key, std::string_view value, int line,
               const std::string& where, std::string& error) {
    const int field = profile_field(key);
    if (!field) {
        std::vector<std::string> keys(profile_keys.begin() + 1, profile_keys.end());
        error = where + "unknown key '" + shown_bytes(key) + "'; the keys are " + list_of(keys);
        return false;
    }
    if (line && p.values[std::size_t(field)] && p.line[std::size_t(field)]) {
        error = where + std::string(key) + ": given twice (first on line " +
                std::to_string(p.line[std::size_t(field)]) + "); keep one";
        return false;
    }
    std::string canonical;
    std::string problem = check_value(field, value, canonical);
    if (!problem.empty()) {
        error = where + std::string(key) + ": " + problem;
        return false;
    }
    p.values[std::size_t(field)] = canonical;
    p.line[std::size_t(field)] = line;
    return true;
}
} // namespace

bool parse_profile(std::string_view text, const std::string& source, Profile& out,
                   std::string& error) {
    Profile p;
    int line_no = 0;
    // Editors on other systems may start the file with a UTF-8 byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;
        const std::string where = source + ":" + std::to_string(line_no) + ": ";
        if (raw.find('\0') != std::string_view::npos) {
            error = where + "a NUL byte; a profile is a text file of key = value lines";
            return false;
        }
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "'" + shown_bytes(line) +
                    "' is not a key = value line; write key = value, or start a comment with #";
            return false;
        }
        if (!put_value(p, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), line_no, where,
                       error))
            return false;
    }
    out = p;
    return true;
}

bool set_profile_value(std::string_view assignment, Profile& p, std::string& error) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) {
        error = "--set '" + shown_bytes(assignment) + "' needs KEY=VALUE, as --set address_a=1234";
        return false;
    }
    return put_value(p, trimmed(assignment.substr(0, eq)), trimmed(assignment.substr(eq + 1)), 0,
                     "--set ", error);
}

std::string format_profile(const Profile& p, const std::string& unnamed_note) {
    std::string out;
    for (int f = 1; f <= profile_fields; ++f) {
        const std::string key = profile_keys[std::size_t(f)];
        const auto& v = p.values[std::size_t(f)];
        if (!v)
            out += "# " + key + ": " + (unnamed_note.empty() ? "not given" : unnamed_note) + "\n";
        else
            out += key + " = " + (f == greeting_field ? greeting_text(*v) : *v) + "\n";
    }
    return out;
}

std::string profile_json(const Profile& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (int f = 1; f <= profile_fields; ++f) {
        const std::string key = profile_keys[std::size_t(f)];
        const auto& v = p.values[std::size_t(f)];
        if (!v) {
            j[key] = nullptr;
        } else if (f < first_spf_field) {
            j[key] = std::stoul(*v);
        } else if (f == greeting_field) {
            // As the form shows it: every byte through code page 437.
            std::string g = *v;
            while (!g.empty() && g.back() == ' ')
                g.pop_back();
            j[key] = cp437_to_utf8(g);
        } else {
            j[key] = *v;
        }
    }
    return j.dump(2) + "\n";
}

void apply_profile(const Profile& p) {
    for (int f = 1; f <= profile_fields; ++f) {
        const auto& v = p.values[std::size_t(f)];
        if (v && shown_value(f) != *v) set_value(f, *v);
    }
}

} // namespace pager
