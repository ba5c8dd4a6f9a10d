// The work on the whole pager that the form's F1 and F4 and the commands
// share: reading every word, writing words, verifying them into a list of
// differences, and turning an image into a profile and back. No screen, no
// keys and no waits here, so that the form and the command line run the
// same transfers.
//
// The caller powers the pager's side first (raise_upper_lines) and gives it
// time to settle: the form shows its status text and waits 2 s meanwhile,
// the commands wait 2 s too. After write_pager the caller lowers the upper
// lines and clears the port; read_pager leaves the port cleared itself, as
// F4 always has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/profile.h"
#include "link/link.h"
#include "link/part.h"

namespace pager {

// A word the pager does not hold as wanted.
struct WordDifference {
    std::uint32_t word;
    std::uint32_t held;
    std::uint32_t wanted;
};
using Differences = std::vector<WordDifference>;

// Where `held` differs from `wanted`, word by word in memory order. Entries
// compare whole: nothing above the 16 bits is set but by a fault.
Differences compare_words(const Words& held, const Words& wanted);

// A setting two sides hold differently: the field's profile key and each
// side's value as a profile line writes it (a code without a name on the
// form as "code N").
struct SettingDifference {
    std::string key;
    std::string left;
    std::string right;
};
using SettingDifferences = std::vector<SettingDifference>;

// The settings of two images that differ, in the form's order; none when
// either image holds no settings (word 12 without the marker).
SettingDifferences setting_differences(const Words& left, const Words& right);
// The same for two profiles (an image's as profile_from_image gives it). A
// field one of them leaves out is not compared: programming that profile
// keeps what the pager holds there.
SettingDifferences profile_differences(const Profile& left, const Profile& right);

// Every word read into the system's image (eeprd) and returned.
Words read_words();
// The words `which` of `image` written (eepwr_words), the image put into the
// system's first; false on a write cycle that never ended.
bool write_words(const Words& image, const std::vector<std::uint32_t>& which);
// write_words on a memory of unproven size, which tells a 93C56 after the
// first word that can (eepwr_words_told); `held` what it held before.
WriteTold write_words_told(const Words& image, const std::vector<std::uint32_t>& which,
                           const Words& held);
// Every word read back (checkwrite) and compared with `wanted`.
Differences verify_words(const Words& wanted);
// The part a whole read found: where its first READ showed the dummy 0
// (none when the check did not tell), and whether words 0 and 128 differ.
PartSeen part_seen(const BusAnswer& a, const Words& read);

// The profile of an image, or nothing when word 12 holds no marker. The
// settings record is left as the image gives it.
std::optional<Profile> profile_from_image(const Words& words);
// The image of a profile over the words a pager held: the profile applied to
// the settings they hold as F4 and editing would (when `valid`; otherwise to
// the start settings, as after a rejected F4), built as F1 builds it.
Words image_from_profile(const Words& held, bool valid, const Profile& p);

struct WriteOutcome {
    bool ok = false;    // every word read back as it was sent
    int first_bad = -1; // the first word that did not, else -1
    int bad_words = 0;  // how many did not
};

// F1: the image from the settings (fill_image), every word written (eepwr),
// every word read back (checkwrite) and compared with the image.
WriteOutcome write_pager();

enum class ReadOutcome {
    ok,            // the image taken: addresses, settings and greeting
    adapter_lost,  // the adapter stopped answering during the read
    no_pager_image // a blank pager, another product's image, or no pager
};

// F4: every word read into the image (eeprd), the port cleared, the adapter
// checked, the addresses taken; on a good image also the greeting and every
// other setting. On a failure the settings but the address mirror stay.
ReadOutcome read_pager();

} // namespace pager
