// Profiles: a pager's settings as text, one `key = value` line per field of
// the form, each value as the form shows it (`language = Spanish`,
// `lockout = 30 Seconds`, `address_a = 1234567`, `greeting = HELLO`).
// `show` prints one from the settings record; `program` reads one, checked
// line by line, and applies it to the settings of the pager it read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/fields.h"

namespace pager {

// One line per field of the form, in the form's order.
constexpr int profile_fields = field_count;

// One value per field that is given: addresses in decimal, the SPF fields as
// the display's text without its trailing blanks, the greeting as its 16
// bytes (padded with blanks).
struct Profile {
    std::array<std::optional<std::string>, field_count + 1> values; // index 0 unused
    std::array<int, field_count + 1> line{}; // where each came from (0: --set or the record)
    // The record's code where a choice has no name on the form (a language
    // code of 6, say), for show to name; empty otherwise.
    std::array<std::string, field_count + 1> unnamed{};
    bool operator==(const Profile& o) const { return values == o.values; }
};

// The profile of the settings record as the form would show it. Fields whose
// value has no name on the form stay empty, their code in `unnamed`.
Profile profile_of_settings();

// Checks one value for the field; on success `canonical` is its stored form.
// The error names the problem and the fix (without file, line or key).
std::string check_value(int field, std::string_view text, std::string& canonical);

// Parses a profile's text; `source` names it in errors. An error is one line:
// "SOURCE:LINE: KEY: problem; fix". False when a line is bad; `errors` holds
// every bad line's error, in the file's order, so that one pass shows them all.
bool parse_profile(std::string_view text, const std::string& source, Profile& out,
                   std::vector<std::string>& errors);
// The same, with the first bad line's error alone.
bool parse_profile(std::string_view text, const std::string& source, Profile& out,
                   std::string& error);
// One --set KEY=VALUE over the profile.
bool set_profile_value(std::string_view assignment, Profile& p, std::string& error);

// The text of a profile, one line per field; fields without a value are a
// comment saying so.
std::string format_profile(const Profile& p, const std::string& unnamed_note = {});
// The text show prints, which program takes back keeping every word: a value
// the form can set as format_profile writes it; one it cannot (an address of
// 1 to 7 or above 2097151, a greeting with bytes the form cannot enter, a
// code without a name) a comment naming it, so that program, finding no
// key, keeps the pager's value.
std::string format_shown_profile(const Profile& p);
// The same as JSON (an object, keys in the form's order; addresses numbers,
// a value without a name null; the greeting without its padding of blanks
// and NULs).
std::string profile_json(const Profile& p);
// One field's value as format_profile writes it (the greeting quoted and
// escaped where it must be).
std::string format_value(int field, const std::string& value);

// Applies the profile to the settings record as editing the form would:
// each given field whose shown value differs is set as the form's keys set
// it; a field that already shows the value keeps the record as it is.
void apply_profile(const Profile& p);

} // namespace pager
