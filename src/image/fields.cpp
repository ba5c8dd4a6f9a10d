/*
 * Finds the form's fields by profile key or Ctrl code, and reads, sets and steps the values of
 * those that have choices. A field with an SPF mask keeps its value twice: in a state variable,
 * reached through the functions in its table row, and in bits of the SPF word eepary[8].
 * set_choice writes both, and step_choice finds the present choice by its state variable and
 * passes the next one to set_choice. shown_choice asks the row's own function, which may go by the
 * SPF bits instead, so the two can differ until follow_spf_word copies the bits' value into the
 * state variables of the rows marked for it.
 */
#include "image/fields.h"

#include "image/settings.h"

namespace pager {

namespace {

// The service parameters' values. Where the display's text and the Space
// key's differ in blanks or spelling, both are the form's own.
constexpr Choice baud_rates[] = {
    {"512 ", "512 ", 0x20, 0x20},
    {"1200 ", "1200", 0x30, 0x30},
    {"2400 ", "2400", 0x10, 0x10},
};
// The state is bit 0 of code.beep_tone alone: the row's set function clears that bit and puts the
// new one in, so the other bits of the byte survive.
constexpr Choice antenna_sets[] = {
    {"0", "0", 0, 0},
    {"1", "1", 1, spf::antenna},
};
// The state is compared as a whole: a code.polarity other than 0 or 0x80 matches neither, and
// Space then goes to Positive.
constexpr Choice polarities[] = {
    {"Positive", "Positive", 0, 0},
    {"Negative", "Negative", 0x80, spf::polarity},
};
// The SPF bits are the state shifted left by 12, so Spanish, 3, is 0x3000. States 5 to 7 would fit
// the three bits too but have no choice here; such a value is shown as none and does not step.
constexpr Choice languages[] = {
    {"English         ", "English         ", 0, 0x0000},
    {"Cyrillic         ", "Cyrillic         ", 1, 0x1000},
    {"Linguist        ", "Linguist         ", 2, 0x2000},
    {"Spanish         ", "Spanish        ", 3, 0x3000},
    {"Portuguess       ", "Portuguese        ", 4, 0x4000},
};
// Date_Format is the opposite of SPF bit 3.
constexpr Choice date_formats[] = {
    {"MM-DD-YY", "MM-DD-YY", 0, spf::date_month_first},
    {"DD-MM-YY", "DD-MM-YY", 1, 0},
};
// Both times set the same SPF bit, so the word tells only on from off. The last number is what set
// stores in ReAlert_Count, and by_lockout_read compares the count with the 54 given here.
constexpr Choice lockouts[] = {
    {"Disable      ", "Disable     ", 0, 0, 0},
    {"30 Seconds", "30 Seconds", 1, spf::lockout, 54},
    {"60 Seconds", "60 Seconds", 2, spf::lockout, 104},
};
// These rows name no SPF bits and their field has no mask, so set_choice puts the SPF word back
// unchanged. The same holds for the two tables below.
constexpr Choice call_types[] = {
    {"Alphanumeric       ", "Alphanumeric       ", 0},
    {"1,5 address numeric", "1,5 address numeric", 1},
    {"All numeric        ", "All numeric        ", 2},
};
// The state is the number kept in Alert_time, not a flag: a value such as 10 is neither choice, so
// nothing is shown and Space leaves it alone.
constexpr Choice unread_alerts[] = {
    {"Disable", "Disable", 0},
    {"Enable ", "Enable ", 30},
};
constexpr Choice ota_functions[] = {
    {"Disable", "Disable", 0},
    {"Enable ", "Enable ", 1},
};

// The choice whose state the field's variable holds, or -1.
int holding_state(const Field& f) {
    // Read once before the loop, so every choice is compared with the same value.
    const std::uint32_t now = f.state();
    for (std::size_t i = 0; i < f.choices.size(); ++i)
        if (f.choices[i].state == now) return int(i);
    return -1;
}

// For fields whose display goes by the variable and not the SPF word. A Date_Format of 7 shows the
// first choice because its row sets unknown_to_first; an unknown Alpha_call gives -1.
int by_state(const Field& f) {
    const int i = holding_state(f);
    return i < 0 && f.unknown_to_first ? 0 : i;
}

// The choice whose bits the SPF word holds, or -1.
int by_spf_bits(const Field& f) {
    // Compares under the field's mask, so the other fields' bits do not matter. Each choice's spf
    // must lie inside that mask, or it could never match.
    for (std::size_t i = 0; i < f.choices.size(); ++i)
        if ((eepary[8] & f.spf_mask) == f.choices[i].spf) return int(i);
    return -1;
}

// A read gives the state 1 for either lockout and the count it found: the
// count of 30 seconds tells that one, any other means 60; any other state
// shows as off.
int by_lockout_read(const Field& f) {
    if (ReAlert_Time != f.choices[1].state) return 0;
    return Re1Alert_Count == f.choices[1].count ? 1 : 2;
}

// The code of Ctrl and a letter.
constexpr int ctrl(char letter) {
    // Takes small letters only: 'a' gives 1 and 'o' gives 15, while a capital would give a
    // negative number.
    return letter - 'a' + 1;
}

// Leaves state, set and shown null. They are not called for such a row, because choice_field lets
// only fields of kind choice through.
constexpr Field address_row(char letter, const char* key) {
    return {.letter = letter, .hot_key = ctrl(letter), .key = key, .kind = Field::Kind::address};
}

using enum Field::Kind;

} // namespace

// Field n's key is Ctrl and the n-th letter, but Ctrl+I and Ctrl+M are Tab
// and Enter: fields 9 and 13 take Ctrl+O and Ctrl+P. The labels skip (k), so
// from (l) on a label is one letter past its key.
const std::array<Field, field_count + 1> fields = {{
    {},
    address_row('a', "address_a"),
    address_row('b', "address_b"),
    address_row('c', "address_c"),
    address_row('d', "address_d"),
    address_row('e', "address_e"),
    {.letter = 'f',
     .hot_key = ctrl('f'),
     .key = "baud_rate",
     .kind = choice,
     .choices = baud_rates,
     .spf_mask = spf::baud,
     .state = [] { return std::uint32_t(code.baud_rate); },
     .set = [](const Choice& c) { code.baud_rate = std::uint8_t(c.state); },
     .shown = by_spf_bits,
     .display_sets_state = true},
    {.letter = 'g',
     .hot_key = ctrl('g'),
     .key = "antenna_set",
     .kind = choice,
     .choices = antenna_sets,
     .spf_mask = spf::antenna,
     .state = [] { return std::uint32_t(code.beep_tone & 1u); },
     .set =
         [](const Choice& c) { code.beep_tone = std::uint8_t((code.beep_tone & ~1u) | c.state); },
     .shown = by_spf_bits},
    {.letter = 'h',
     .hot_key = ctrl('h'),
     .key = "polarity",
     .kind = choice,
     .choices = polarities,
     .spf_mask = spf::polarity,
     .state = [] { return std::uint32_t(code.polarity); },
     .set = [](const Choice& c) { code.polarity = std::uint8_t(c.state); },
     .shown = by_spf_bits,
     .unknown_to_first = true},
    {.letter = 'i',
     .hot_key = ctrl('o'),
     .key = "language",
     .kind = choice,
     .choices = languages,
     .spf_mask = spf::language,
     .state = [] { return std::uint32_t(code.language); },
     .set = [](const Choice& c) { code.language = std::uint8_t(c.state); },
     .shown = by_spf_bits,
     .display_sets_state = true},
    {.letter = 'j',
     .hot_key = ctrl('j'),
     .key = "date_format",
     .kind = choice,
     .choices = date_formats,
     .spf_mask = spf::date_month_first,
     .state = [] { return Date_Format; },
     .set = [](const Choice& c) { Date_Format = c.state; },
     .shown = by_state,
     .unknown_to_first = true},
    {.letter = 'l',
     .hot_key = ctrl('k'),
     .key = "lockout",
     .kind = choice,
     .choices = lockouts,
     .spf_mask = spf::lockout,
     .state = [] { return ReAlert_Time; },
     .set =
         [](const Choice& c) {
             // Time and count change together. Disable stores 0 in both, so no count is left over
             // from an earlier choice.
             ReAlert_Time = c.state;
             ReAlert_Count = c.count;
         },
     .shown = by_lockout_read},
    {.letter = 'm',
     .hot_key = ctrl('l'),
     .key = "call_type",
     .kind = choice,
     .choices = call_types,
     .state = [] { return std::uint32_t(Alpha_call); },
     .set = [](const Choice& c) { Alpha_call = std::uint16_t(c.state); },
     .shown = by_state},
    {.letter = 'n',
     .hot_key = ctrl('p'),
     .key = "unread_alert",
     .kind = choice,
     .choices = unread_alerts,
     .state = [] { return std::uint32_t(Alert_time); },
     .set = [](const Choice& c) { Alert_time = std::uint16_t(c.state); },
     .shown = by_state},
    {.letter = 'o',
     .hot_key = ctrl('n'),
     .key = "ota",
     .kind = choice,
     .choices = ota_functions,
     .state = [] { return std::uint32_t(ota); },
     .set = [](const Choice& c) { ota = std::int16_t(c.state); },
     .shown = by_state},
    {.letter = 'p', .hot_key = 0, .key = "greeting", .kind = greeting},
}};

int field_of_key(std::string_view key) {
    // Starts at 1 because entry 0 is empty and its key is a null pointer, which must not be
    // compared as text.
    for (int f = 1; f <= field_count; ++f)
        if (key == fields[std::size_t(f)].key) return f;
    return 0;
}

int field_of_hot_key(int code) {
    // The test of code keeps 0 from matching the greeting, whose hot_key of 0 means that no key
    // leads to it.
    for (int f = 1; f <= field_count && code; ++f)
        if (fields[std::size_t(f)].hot_key == code) return f;
    return 0;
}

// The view points into the choice's own text, so nothing is copied. Blanks inside stay: only those
// at the end go, and "30 Seconds" comes back whole.
std::string_view choice_name(const Choice& c) {
    std::string_view s = c.shown;
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

namespace {
// The one check of a field number before the table is indexed. Out of range, an address or the
// greeting all give nullptr, which the callers treat as nothing to do.
const Field* choice_field(int field) {
    if (field < 1 || field > field_count) return nullptr;
    const Field& f = fields[std::size_t(field)];
    return f.kind == Field::Kind::choice ? &f : nullptr;
}
} // namespace

// The pointer leads into the constant tables above, so it stays valid, but it tells only what was
// shown at the time of the call.
const Choice* shown_choice(int field) {
    const Field* f = choice_field(field);
    if (!f) return nullptr;
    const int i = f->shown(*f);
    return i < 0 ? nullptr : &f->choices[std::size_t(i)];
}

// The choice must come from this field's own table: its spf is put in without masking, so another
// field's choice would set bits that are not this field's. A field without choices changes
// nothing.
void set_choice(int field, const Choice& c) {
    const Field* f = choice_field(field);
    if (!f) return;
    f->set(c);
    // The other fields' bits and the word's high half stay.
    eepary[8] = (eepary[8] & ~f->spf_mask) | c.spf;
}

const char* step_choice(int field) {
    const Field* f = choice_field(field);
    if (!f) return nullptr;
    const int now = holding_state(*f);
    if (now < 0 && !f->unknown_to_first) return nullptr;
    // The remainder takes the last choice back to the first: from 2400, index 2 of three, (2 + 1)
    // % 3 is 0, which is 512. An unknown state gets here only with unknown_to_first and starts at
    // 0.
    const Choice& next = f->choices[now < 0 ? 0 : (std::size_t(now) + 1) % f->choices.size()];
    set_choice(field, next);
    return next.stepped;
}

// Works from the SPF word to the variables, never back, so the word must be in place before the
// call. Bits that match no choice give nullptr and leave the variable as it was.
void follow_spf_word() {
    for (int field = 1; field <= field_count; ++field)
        if (fields[std::size_t(field)].display_sets_state)
            if (const Choice* c = shown_choice(field)) fields[std::size_t(field)].set(*c);
}

} // namespace pager
