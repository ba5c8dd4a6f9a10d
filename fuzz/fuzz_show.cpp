// show and show --json on an image, and program taking show's text back:
// the JSON parses and gives every value of the profile (null where the form
// has no name for it); the shown text parses, keeps every value the form can
// set, and applied to the same image with its settings taken (as program
// does after its read) changes only the words a write always rewrites from
// the run's own settings, and those exactly as it rewrites them:
//   0-7, 233-234  address pairs, packed again from the addresses they hold
//                 (bit 15 of the high word set for an address above 7, the
//                 low word's low byte 0); address E of 1 to 7 packs as 0, 0
//   10, 11        0
//   12, 232       the marker 0x5AA5 (word 12 holds it already, or no show)
//   13            bits 8-15 from the N counter (bits 16-19 of the frequency's
//                 counter, 12-15 cleared); the lockout count, bits 0-7, kept
//   14, 15        the N and R counters of the run's frequency
//   16            the run's password word
//   17, 18        the LCD control words
//   19-178        the menu texts of the image's language when the form names
//                 it (codes 0 to 4); another code keeps the image's texts
// Words 8, 9, 179-231, 235 and everything from 237 on come back as they were,
// 236 too (only its OTA bit is the form's, and the profile keeps it).
//
// The input: the image's words, low byte first, over a pager's usual image;
// word 12 is forced to the marker unless the first byte's bit 0 is set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "image/settings.h"
#include "platform/cp437.h"

using namespace pager;

namespace {
// A pager's image as a write of the start settings leaves it; the words the
// run's own settings give are read from it.
const Words& usual_image() {
    static const Words image = [] {
        Words blank{};
        blank[word::marker] = valid_marker;
        return image_from_profile(blank, false, Profile{});
    }();
    return image;
}

void check_json(const Profile& p) {
    const auto j = nlohmann::json::parse(profile_json(p));
    FUZZ_CHECK(j.is_object() && j.size() == std::size_t(profile_fields));
    for (int f = 1; f <= profile_fields; ++f) {
        const auto& v = p.values[std::size_t(f)];
        const auto& jv = j.at(fields[std::size_t(f)].key);
        if (!v) {
            FUZZ_CHECK(jv.is_null());
            continue;
        }
        switch (fields[std::size_t(f)].kind) {
        case Field::Kind::address:
            FUZZ_CHECK(jv.is_number_unsigned() && jv.get<unsigned long>() == std::stoul(*v));
            break;
        case Field::Kind::greeting: {
            std::string g = *v;
            while (!g.empty() && (g.back() == ' ' || g.back() == '\0'))
                g.pop_back();
            FUZZ_CHECK(jv.is_string() && jv.get<std::string>() == cp437_to_utf8(g));
            break;
        }
        case Field::Kind::choice:
            FUZZ_CHECK(jv.is_string() && jv.get<std::string>() == *v);
            break;
        }
    }
}

void put_pair(Words& w, int at, AddressPair p) {
    w[std::size_t(at)] = p.hi;
    w[std::size_t(at + 1)] = p.lo;
}

// What the write makes of `held` when no setting changes.
Words rewritten(const Words& held) {
    const Words& run = usual_image();
    Words w = held;
    for (int at = word::addressA; at < word::addressA + 8; at += 2)
        put_pair(w, at,
                 pack_address(unpack_address(held[std::size_t(at)], held[std::size_t(at + 1)])));
    put_pair(w, word::addressE,
             pack_group_address(unpack_address(held[word::addressE], held[word::addressE + 1])));
    w[10] = w[11] = 0;
    w[word::marker] = w[word::marker2] = valid_marker;
    w[word::lockout] = (held[word::lockout] & 0x00FF) | (run[word::lockout] & 0xFF00);
    for (int at : {word::n_counter, word::r_counter, word::password, word::lcd0, word::lcd1})
        w[std::size_t(at)] = run[std::size_t(at)];
    if (const MenuRow* rows = menu_for_language((held[word::spf] & spf::language) >> 12))
        put_menu_block(w, rows);
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 + 2 * hw::words) return -1;
    Words image = usual_image();
    for (std::size_t i = 0; 3 + 2 * i <= size; ++i) // bytes 1 + 2i and 2 + 2i
        image[i] = std::uint32_t(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    if (!(data[0] & 1)) image[word::marker] = valid_marker;

    const std::optional<Profile> p = profile_from_image(image);
    if (!p) {
        FUZZ_CHECK(image[word::marker] != valid_marker);
        return 0;
    }
    check_json(*p);

    const std::string shown = format_shown_profile(*p);
    Profile taken;
    std::vector<std::string> errors;
    FUZZ_CHECK(parse_profile(shown, "shown", taken, errors));
    for (int f = 1; f <= profile_fields; ++f) {
        const auto& v = p->values[std::size_t(f)];
        const auto& t = taken.values[std::size_t(f)];
        if (t)
            FUZZ_CHECK(v == t);
        else if (v) { // left out: a value the form cannot set
            std::string canonical;
            FUZZ_CHECK(!check_value(f, format_value(f, *v), canonical).empty() || canonical != *v);
        }
    }

    const Words out = image_from_profile(image, true, taken);
    const Words want = rewritten(image);
    for (std::size_t w = 0; w < hw::words; ++w)
        FUZZ_CHECK(out[w] == want[w]);
    return 0;
}
