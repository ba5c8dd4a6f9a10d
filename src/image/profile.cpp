/*
 * Moves the form's settings to and from text, as a profile of key = value lines or as JSON for
 * output. profile_of_settings takes a Profile from the shared settings, parse_profile and
 * set_profile_value fill one from text, and apply_profile puts one back into the settings. Text
 * input passes through put_value and check_value, which store one canonical spelling of each
 * value, so later steps can compare values as plain strings. Faults come back as messages, and a
 * value that fails its check is not stored. Fields are numbered from 1; 0 stands for an unknown
 * key.
 */
#include "image/profile.h"

#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "image/layout.h"
#include "image/settings.h"
#include "platform/cp437.h"
#include "platform/parse.h"

namespace pager {

namespace {

// A carriage return is dropped only at the end, where a file with CRLF line ends leaves one.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

Field::Kind kind_of(int field) {
    return fields[std::size_t(field)].kind;
}

// The values a choice field can take, as the profile writes them.
std::vector<std::string> choices(int field) {
    std::vector<std::string> v;
    for (const Choice& c : fields[std::size_t(field)].choices)
        v.emplace_back(choice_name(c));
    return v;
}

// The casts matter: std::tolower is undefined for the negative values a plain char may have.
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
    // Plain means that the text reads back unquoted as the same bytes. A leading blank would be
    // trimmed, a leading quote would open a quoted value, and a backslash is literal only outside
    // quotes, so each of these forces the quoted form. A greeting of blanks alone becomes an empty
    // value, which check_greeting pads back to 16 blanks.
    const bool plain = (g.empty() || (g.front() != ' ' && g.front() != '"')) &&
                       g.find('\\') == std::string::npos && shown_bytes(g) == g;
    if (plain) return g;
    Escaping in_quotes = pager_bytes;
    in_quotes.quoted = true;
    return "\"" + escaped(g, in_quotes) + "\"";
}

// A value in double quotes keeps its blanks and takes \" \\ and \xNN.
bool unquote(std::string_view text, std::string& out, std::string& error) {
    // Text that does not both begin and end with a quote is taken literally, backslashes included.
    // If it begins with one all the same, the scan below only decides which of two messages fits.
    out.clear();
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        out = std::string(text);
        if (!text.empty() && text.front() == '"') {
            // A closing quote with more after it, or none at all.
            for (std::size_t i = 1; i < text.size(); ++i) {
                // Skips the escaped character, so that \" is not taken for the closing quote.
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
        // Needs a character after the backslash. In \"abc\\\" the last quote is escaped, the inner
        // text ends in a lone backslash, and the value is refused as an unknown escape.
        if (i + 1 < in.size() && (in[i + 1] == '"' || in[i + 1] == '\\')) {
            out += in[++i];
        } else if (i + 3 < in.size() + 0 && in[i + 1] == 'x' && hex_digit(in[i + 2]) >= 0 &&
                   hex_digit(in[i + 3]) >= 0) {
            // \\x7F gives 7 * 16 + 15 = 127. The loop's own step passes the backslash and the 3
            // added below pass the x and both digits.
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
        // Three names come out as \"a, b or c\", two as \"a or b\".
        if (i) s += i + 1 == v.size() ? " or " : ", ";
        s += v[i];
    }
    return s;
}

// Gives the value in the same canonical form as check_value, so the two can be compared directly.
// Nothing is returned only for a choice field whose setting matches none of its choices.
std::optional<std::string> shown_value(int field) {
    switch (kind_of(field)) {
    case Field::Kind::address:
        return std::to_string(address_field(field));
    case Field::Kind::choice:
        if (const Choice* c = shown_choice(field)) return std::string(choice_name(*c));
        return std::nullopt;
    case Field::Kind::greeting:
        break;
    }
    // The length is passed explicitly, so NUL bytes in a greeting are kept and do not end it
    // early.
    return std::string(reinterpret_cast<const char*>(welcome.data()), welcome.size());
}

// The record as the form's keys leave it on this value (the Space key's
// state variables, SPF bits and lockout count; address entry; greeting
// entry with the main loop's padding).
void set_value(int field, const std::string& v) {
    switch (kind_of(field)) {
    case Field::Kind::address:
        // std::stoul throws on text without digits, so v must already have passed check_address or
        // come from shown_value.
        address_field(field) = std::uint32_t(std::stoul(v));
        break;
    case Field::Kind::choice:
        for (const Choice& c : fields[std::size_t(field)].choices)
            if (choice_name(c) == v) set_choice(field, c);
        break;
    case Field::Kind::greeting:
        // Copies the full width whatever the length of v, so v must be padded; check_greeting and
        // shown_value both deliver that.
        std::memcpy(welcome.data(), v.data(), welcome.size());
        break;
    }
}

} // namespace

namespace {
// The code a choice field holds: its SPF bits where it has them, else its
// state variable.
std::uint32_t held_code(int field) {
    const Field& f = fields[std::size_t(field)];
    // Shifting by the mask's trailing zeros brings the field down to bit 0: with a mask of 0x30, a
    // word of 0x25 gives 0x20 >> 4 = 2. Element 8 is the SPF word's position.
    if (f.spf_mask) return (eepary[8] & f.spf_mask) >> std::countr_zero(f.spf_mask);
    return f.state();
}
} // namespace

Profile profile_of_settings() {
    Profile p;
    for (int f = 1; f <= profile_fields; ++f) {
        p.values[std::size_t(f)] = shown_value(f);
        // Keeps the raw number of a setting that has no name, so format_shown_profile can still
        // print it.
        if (!p.values[std::size_t(f)] && kind_of(f) == Field::Kind::choice)
            p.unnamed[std::size_t(f)] = std::to_string(held_code(f));
    }
    return p;
}

namespace {
// Returns an empty string when the text is good, as the other checks do, and sets canonical only
// then. The length is tested after unquoting, so \\x7F counts as one character.
std::string check_greeting(std::string_view text, std::string& canonical) {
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
    // Padding to the full 16 makes a typed greeting equal to the same one taken from the settings.
    bytes.resize(welcome.size(), ' ');
    canonical = bytes;
    return {};
}

std::string check_address(const std::string& value, std::string& canonical) {
    // The length is limited before std::stoul sees the text, so a long run of digits is refused
    // here and does not raise an exception there.
    bool digits = !value.empty() && value.size() <= 10;
    for (char c : value)
        digits = digits && c >= '0' && c <= '9';
    const unsigned long a = digits ? std::stoul(value) : 0;
    if (!digits || (a != 0 && (a < lowest_address || a > highest_address)))
        return "'" + shown_bytes(value) +
               "' is not an address the form can hold; use 0 (not used) or 8 to 2097151";
    // Drops leading zeros: 0012 becomes 12. 7 and 2097152 are both refused above, 0 is accepted.
    canonical = std::to_string(a);
    return {};
}

std::string check_choice(int field, const std::string& value, std::string& canonical) {
    // All the names are tried before any Space key spelling, so a text that is one choice's name
    // cannot be taken for another choice's spelling.
    const std::span<const Choice> all = fields[std::size_t(field)].choices;
    for (const Choice& c : all)
        if (same_text(value, choice_name(c))) {
            canonical = choice_name(c);
            return {};
        }
    // The Space key's spelling names the same value ("Portuguese").
    for (const Choice& c : all)
        if (same_text(value, trimmed(c.stepped))) {
            canonical = choice_name(c);
            return {};
        }
    return "'" + shown_bytes(value) + "' is not a value the form shows here; use " +
           list_of(choices(field));
}
} // namespace

// The greeting branches off before the unquoting below because check_greeting unquotes for itself;
// doing it twice would use up escapes that belong to the text.
std::string check_value(int field, std::string_view text, std::string& canonical) {
    if (kind_of(field) == Field::Kind::greeting) return check_greeting(text, canonical);
    std::string value, error;
    if (!unquote(text, value, error)) return error;
    if (kind_of(field) == Field::Kind::address) return check_address(value, canonical);
    return check_choice(field, value, canonical);
}

namespace {
// A line of 0 marks a value from the command line. Such a value skips the test for duplicates and
// replaces what the profile file gave.
bool put_value(Profile& p, std::string_view key, std::string_view value, int line,
               const std::string& where, std::string& error) {
    const int field = field_of_key(key);
    if (!field) {
        std::vector<std::string> keys;
        for (int f = 1; f <= field_count; ++f)
            keys.emplace_back(fields[std::size_t(f)].key);
        error = where + "unknown key '" + shown_bytes(key) + "'; the keys are " + list_of(keys);
        return false;
    }
    // A value that was refused is never stored, so a second line for the same key is checked by
    // itself and not called a duplicate.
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

// Goes on after a faulty line, so one run reports the faults of all lines. The values collect in a
// local Profile, and out is left as it was unless every line is good.
bool parse_profile(std::string_view text, const std::string& source, Profile& out,
                   std::vector<std::string>& errors) {
    errors.clear();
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
        // Tested on the raw line before anything else, so a comment line with a NUL is refused
        // too.
        if (raw.find('\0') != std::string_view::npos) {
            errors.push_back(where + "a NUL byte; a profile is a text file of key = value lines");
            continue;
        }
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        // The first = divides the line, so a value may itself contain one.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            errors.push_back(where + "'" + shown_bytes(line) +
                             "' is not a key = value line; write key = value, or start a "
                             "comment with #");
            continue;
        }
        std::string error;
        if (!put_value(p, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), line_no, where,
                       error))
            errors.push_back(error);
    }
    if (!errors.empty()) return false;
    out = p;
    return true;
}

// The form for callers that want a single message: the first fault in the order of the lines.
bool parse_profile(std::string_view text, const std::string& source, Profile& out,
                   std::string& error) {
    std::vector<std::string> errors;
    if (parse_profile(text, source, out, errors)) return true;
    error = errors.front();
    return false;
}

// Changes p directly, so it is meant to run after the file has been parsed. A refused assignment
// leaves p as it was.
bool set_profile_value(std::string_view assignment, Profile& p, std::string& error) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) {
        error = "--set '" + shown_bytes(assignment) + "' needs KEY=VALUE, as --set address_a=1234";
        return false;
    }
    return put_value(p, trimmed(assignment.substr(0, eq)), trimmed(assignment.substr(eq + 1)), 0,
                     "--set ", error);
}

namespace {
// Why the form cannot set a value program would refuse.
const char* not_settable(int field) {
    switch (kind_of(field)) {
    case Field::Kind::address:
        return "no address the form can set";
    case Field::Kind::greeting:
        return "bytes the form cannot enter";
    case Field::Kind::choice:
        break;
    }
    return "no value the form can set";
}
} // namespace

// A field without a value becomes a comment line, so the output still names every field and
// parse_profile passes over it.
std::string format_profile(const Profile& p, const std::string& unnamed_note) {
    std::string out;
    for (int f = 1; f <= profile_fields; ++f) {
        const std::string key = fields[std::size_t(f)].key;
        const auto& v = p.values[std::size_t(f)];
        if (!v)
            out += "# " + key + ": " + (unnamed_note.empty() ? "not given" : unnamed_note) + "\n";
        else
            out += key + " = " + format_value(f, *v) + "\n";
    }
    return out;
}

std::string format_shown_profile(const Profile& p) {
    const std::string kept = ": program keeps the pager's value)\n";
    std::string out;
    for (int f = 1; f <= profile_fields; ++f) {
        const std::string key = fields[std::size_t(f)].key;
        const auto& v = p.values[std::size_t(f)];
        if (!v) {
            // Empty when the Profile was not taken from the settings; the line then shows the key
            // without a number.
            const std::string& code = p.unnamed[std::size_t(f)];
            out +=
                "# " + key + (code.empty() ? "" : " = " + code) + "  (no name on the form" + kept;
            continue;
        }
        // The line must read back as this very value, or program would change it.
        const std::string text = format_value(f, *v);
        // An address of 5 can stand in a pager's memory, yet check_address refuses it. Its line is
        // written as a comment, so reading the profile back leaves that field alone.
        std::string canonical;
        if (check_value(f, text, canonical).empty() && canonical == *v)
            out += key + " = " + text + "\n";
        else
            out += "# " + key + " = " + text + "  (" + not_settable(f) + kept;
    }
    return out;
}

std::string format_value(int field, const std::string& value) {
    return kind_of(field) == Field::Kind::greeting ? greeting_text(value) : value;
}

// The ordered object keeps the keys in the form's order. An address becomes a number, and a field
// without a value becomes null and is not left out, so the set of keys is the same each time.
std::string profile_json(const Profile& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (int f = 1; f <= profile_fields; ++f) {
        const std::string key = fields[std::size_t(f)].key;
        const auto& v = p.values[std::size_t(f)];
        if (!v) {
            j[key] = nullptr;
        } else if (kind_of(f) == Field::Kind::address) {
            j[key] = std::stoul(*v);
        } else if (kind_of(f) == Field::Kind::greeting) {
            // As the form shows it: every byte through code page 437, the
            // padding dropped, of blanks or of the NULs that show as blanks.
            std::string g = *v;
            while (!g.empty() && (g.back() == ' ' || g.back() == '\0'))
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
        // A field without a value keeps its setting, and one that already shows the value is not
        // set again, so set_choice runs only for real changes. A setting without a name compares
        // unequal to any value and is replaced.
        if (v && shown_value(f) != *v) set_value(f, *v);
    }
}

} // namespace pager
