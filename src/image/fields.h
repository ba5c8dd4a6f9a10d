// The form's fifteen fields, each typed once: the key that reaches it, its
// profile key, the texts the display and the Space key write, the order
// Space steps in, and what each value puts into the settings record. The
// display, the Space key and the profiles all read this table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pager {

inline constexpr int field_count = 15;

// One value of a service parameter (fields 6 to 14).
struct Choice {
    const char* shown;       // the display's text, trailing blanks and all
    const char* stepped;     // the text Space writes on reaching it
    std::uint32_t state;     // the field's state variable on this value
    std::uint32_t spf = 0;   // its bits of the SPF word, under the field's mask
    std::uint32_t count = 0; // the lockout count a write stores (lockout only)
};

struct Field {
    enum class Kind { address, choice, greeting };
    char letter;     // the form's label, (a) to (p): there is no (k)
    int hot_key;     // the Ctrl code that moves the cursor here; 0 for none
    const char* key; // the profile's key
    Kind kind;
    // In Space's order: each steps to the next, the last to the first.
    std::span<const Choice> choices = {};
    std::uint32_t spf_mask = 0;
    std::uint32_t (*state)() = nullptr;   // the variable Space tests
    void (*set)(const Choice&) = nullptr; // the variables a value sets, SPF bits aside
    int (*shown)(const Field&) = nullptr; // the choice the display shows, or -1
    // A state no choice holds: Space steps it to the first choice and the
    // display shows the first; otherwise both leave the field as it is.
    bool unknown_to_first = false;
    // The display brings the state variable in line with the choice it shows.
    bool display_sets_state = false;
};

extern const std::array<Field, field_count + 1> fields; // index 0 unused

// The field of a profile key, or 0.
int field_of_key(std::string_view key);
// The field a Ctrl code moves the cursor to, or 0.
int field_of_hot_key(int code);

// The profile's text of a choice: the display's without its trailing blanks.
std::string_view choice_name(const Choice& c);

// The choice the display shows on the field now; nullptr when it shows none
// (or the field has no choices).
const Choice* shown_choice(int field);
// The record as the form's keys leave it on this choice of the field: its
// state variables, its SPF bits and, for the lockout, the count.
void set_choice(int field, const Choice& c);
// Space on the field: the record stepped to the next choice. The text to
// write, or nullptr when the field does not step (then nothing changed).
const char* step_choice(int field);

// What the display does to the record: code.baud_rate and code.language
// follow SPF bits 4-5 and 12-14 whenever those hold a value with a name.
void follow_spf_word();

} // namespace pager
