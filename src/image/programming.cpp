#include "image/programming.h"

#include "image/layout.h"
#include "image/settings.h"
#include "link/link.h"

namespace pager {

namespace {
Words system_image() {
    Words w{};
    for (std::size_t n = 0; n < w.size(); ++n)
        w[n] = eeprom[n] & 0xFFFF;
    return w;
}

void load_system_image(const Words& words) {
    for (std::size_t n = 0; n < words.size(); ++n)
        eeprom[n] = words[n] & 0xFFFF;
}
} // namespace

Differences compare_words(const Words& held, const Words& wanted) {
    Differences d;
    for (std::uint32_t n = 0; n < hw::words; ++n)
        if (held[n] != wanted[n]) d.push_back({n, held[n], wanted[n]});
    return d;
}

namespace {
// A field's value as its profile line writes it, or its code when the form
// has no name for it; nothing when the profile leaves the field out.
std::optional<std::string> setting_text(const Profile& p, int field) {
    const std::size_t f = std::size_t(field);
    if (!p.values[f])
        return p.unnamed[f].empty() ? std::nullopt
                                    : std::optional<std::string>("code " + p.unnamed[f]);
    return format_value(field, *p.values[f]);
}
} // namespace

SettingDifferences profile_differences(const Profile& left, const Profile& right) {
    SettingDifferences d;
    for (int f = 1; f <= profile_fields; ++f) {
        const auto a = setting_text(left, f);
        const auto b = setting_text(right, f);
        if (a && b && *a != *b) d.push_back({fields[std::size_t(f)].key, *a, *b});
    }
    return d;
}

SettingDifferences setting_differences(const Words& left, const Words& right) {
    const auto a = profile_from_image(left);
    const auto b = profile_from_image(right);
    if (!a || !b) return {};
    return profile_differences(*a, *b);
}

Words read_words() {
    eeprd();
    return system_image();
}

bool write_words(const Words& image, const std::vector<std::uint32_t>& which) {
    eeprom = image;
    return eepwr_words(which);
}

WriteTold write_words_told(const Words& image, const std::vector<std::uint32_t>& which,
                           const Words& held) {
    eeprom = image;
    return eepwr_words_told(which, held);
}

Differences verify_words(const Words& wanted) {
    checkwrite();
    return compare_words(write_check, wanted);
}

PartSeen part_seen(const BusAnswer& a, const Words& read) {
    return {a.sized ? a.dummy_bit : 0, (read[0] & 0xFFFF) != (read[128] & 0xFFFF)};
}

namespace {
// The system's settings from an image: its addresses, and when it is valid
// the rest of what F4 takes and shows.
void take_image(const Words& words, bool valid) {
    reset_settings();
    load_system_image(words);
    take_addresses();
    if (valid) {
        take_greeting_words();
        take_settings();
        follow_spf_word();
    }
}
} // namespace

std::optional<Profile> profile_from_image(const Words& words) {
    if (words[word::marker] != valid_marker) return std::nullopt;
    take_image(words, true);
    return profile_of_settings();
}

Words image_from_profile(const Words& held, bool valid, const Profile& p) {
    take_image(held, valid);
    apply_profile(p);
    fill_image();
    put_greeting_block();
    return system_image();
}

WriteOutcome write_pager() {
    fill_image();
    eepwr();
    // The write is trusted only when every word of the memory reads back as sent.
    const Differences d = verify_words(eeprom);
    WriteOutcome r;
    r.bad_words = int(d.size());
    r.first_bad = d.empty() ? -1 : int(d.front().word);
    r.ok = d.empty();
    return r;
}

ReadOutcome read_pager() {
    eeprd();
    lower_line(line::UPPER5); // only bit 5 comes down on its own before the port is cleared
    clear_port();
    // A cable pulled during the transfer leaves words of zeros behind a good
    // marker; such an image must not be taken.
    const bool plugged = adapter_present();

    take_addresses();
    if (!plugged) return ReadOutcome::adapter_lost;
    if (eeprom[word::marker] != valid_marker) return ReadOutcome::no_pager_image;
    take_greeting_words();
    take_settings();
    return ReadOutcome::ok;
}

} // namespace pager
