/*
 * Turns the text of a --pins list into a wiring of adapter pins to memory lines, and turns pins,
 * wirings and USB ids back into text. parse_pins copies the default wiring, lets parse_item
 * overwrite one line for each comma-separated item, and then checks the whole: loop=none first,
 * next half a loopback, last pins shared between lines. The helpers hand a refusal back as one
 * line of text in a shared error string, and the first one ends the parse. Pins travel as bit
 * masks, bit k standing for Dk and 0 for no pin.
 */
#include "backend/pin_wiring.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/hex.h"

namespace pager {

// Empty pieces are kept: "a,,b" gives three items, and an empty string gives one empty item, so
// the result is never an empty list. In --pins a trailing comma is therefore refused as an unknown
// line ''.
std::vector<std::string> wiring::split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        // When no separator is left, at is npos and the count is larger than the rest of the
        // string; substr cuts it to what is there.
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Hexadecimal with or without 0x, so "1a86" and "0x1A86" both give 0x1A86. On false, out keeps its
// old value.
bool wiring::parse_usb_id(const std::string& text, std::uint16_t& out) {
    std::string t = text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    // Four digits at most keep the value within 16 bits, so the cast below loses nothing.
    if (t.empty() || t.size() > 4) return false;
    // strtoul would accept blanks and a sign or stop at the first bad character; checking each one
    // first rules that out.
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = std::uint16_t(std::strtoul(t.c_str(), nullptr, 16));
    return true;
}

std::string wiring::lowest_pin(PinMask mask) {
    for (int k = 0; k < max_pins; ++k)
        if (mask & (1u << k)) return "D" + std::to_string(k);
    return "none";
}

// Lowest pin first: mask 0b110 gives "D1+D2", the form parse_line_pins reads where power may have
// several pins.
std::string wiring::pins_name(PinMask mask) {
    std::string s;
    for (int k = 0; k < max_pins; ++k)
        if (mask & (1u << k)) s += (s.empty() ? "D" : "+D") + std::to_string(k);
    return s.empty() ? "none" : s;
}

std::string wiring::usb_ids(std::uint16_t vid, std::uint16_t pid) {
    return hex4(vid, Hex::usb_id) + ":" + hex4(pid, Hex::usb_id);
}

namespace wiring {

// The lowest pin only: for power on D1 and D2 this is 1, so a caller that needs them all must use
// the mask. -1 when the line has no pin.
int PinMap::pin(Line l) const {
    for (int k = 0; k < max_pins; ++k)
        if (bit(l) & (1u << k)) return k;
    return -1;
}

// Exactly two characters, so "D10" and "D8" are refused, not read as D1 or wrapped.
int d_pin(const std::string& t) {
    if (t.size() == 2 && (t[0] == 'D' || t[0] == 'd') && t[1] >= '0' && t[1] <= '7')
        return t[1] - '0';
    return -1;
}

namespace {
// What the items of a --pins list have set so far.
struct Given {
    // Indexed by line number. Marks what the user named, as opposed to what came from the
    // defaults: parse_item refuses a second mention by it, and apply_loop_none a named end.
    bool line[line_count] = {};
    bool loop = false;
};

// loop=none: a board without the loopback wire.
bool parse_loop(const std::string& value, Given& given, std::string& error) {
    if (given.loop) {
        error = "--pins: line loop is given more than once";
        return false;
    }
    given.loop = true;
    if (value != "none") {
        error = "--pins: loop takes only none (a board without the loopback wire); "
                "give its pins with loop_out= and loop_in=";
        return false;
    }
    return true;
}

// The line of a key; -1 when it is not one.
int line_of(const std::string& key) {
    for (int k = 0; k < line_count; ++k)
        if (key == line_key[std::size_t(k)]) return k;
    return -1;
}

// "none" for a line: only power may go without a pin of its own.
bool parse_none(Line l, const std::string& key, std::string& error) {
    if (l == Line::power) return true;
    const std::string name = line_name[std::size_t(l)];
    error = l == Line::loop_out || l == Line::loop_in
                ? "--pins: " + key +
                      "=none leaves half a loopback; give loop=none for a board "
                      "without the loopback wire"
                : "--pins: " + name + " needs a pin; only power and loop may be none";
    return false;
}

// "D3" or, for power where the adapter takes several, "D1+D2": the pins as a
// mask.
bool parse_line_pins(const PinRules& r, Line l, const std::string& key, const std::string& value,
                     PinMask& mask, std::string& error) {
    const std::string name = line_name[std::size_t(l)];
    const bool several = r.several_power && l == Line::power;
    mask = 0;
    // Split for each line, not just power, so that "cs=D1+D2" reaches the message about taking one
    // pin below. Without several_power the value stays whole and pin_number judges it.
    const std::vector<std::string> names =
        r.several_power ? split(value, '+') : std::vector<std::string>{value};
    for (const std::string& p : names) {
        const int pin = r.pin_number(p);
        if (pin < 0) {
            error = several ? std::string("--pins: power needs pins ") + r.drive_pins +
                                  ", one or joined by + (D1+D2)" + (r.none ? ", or none" : "")
                            : "--pins: " + key + " needs a pin " + r.pins;
            return false;
        }
        if (mask & (1u << pin)) {
            error = "--pins: " + key + " names D" + std::to_string(pin) + " twice";
            return false;
        }
        mask = PinMask(mask | 1u << pin);
    }
    if (names.size() > 1 && !several) {
        error = "--pins: " + name + " takes one pin, not " + value;
        return false;
    }
    // Any bit outside the drive mask refuses a driven line; the message names the lowest such pin.
    if (!is_input(l) && (mask & ~r.drive)) {
        error = "--pins: " + name + " must be driven, but " + lowest_pin(PinMask(mask & ~r.drive)) +
                " only reads on the " + r.chip + "; give " + name + " one of " + r.drive_pins;
        return false;
    }
    return true;
}

// One key=value item of the list.
bool parse_item(const PinRules& r, const std::string& item, PinMap& map, Given& given,
                std::string& error) {
    const auto eq = item.find('=');
    // Without '=' the key is the whole item and the value is empty, so a bare "cs" goes on to be
    // refused for its pin, not its name.
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (r.none && key == "loop") return parse_loop(value, given, error);
    const int line = line_of(key);
    if (line < 0) {
        error = "--pins: unknown line '" + key + "' (known: cs, sk, di, do, power, loop_out, " +
                (r.none ? "loop_in, loop)" : "loop_in)");
        return false;
    }
    if (given.line[line]) {
        error = "--pins: line " + key + " is given more than once";
        return false;
    }
    given.line[line] = true;
    const Line l = Line(line);
    PinMask mask = 0;
    // Where the adapter's rules lack none, the word is treated as a pin name like any other.
    if (r.none && value == "none" ? !parse_none(l, key, error)
                                  : !parse_line_pins(r, l, key, value, mask, error))
        return false;
    map.pins[std::size_t(line)] = mask;
    return true;
}

// loop=none takes both ends of the loopback away; naming either end as well
// contradicts it.
bool apply_loop_none(PinMap& map, const Given& given, std::string& error) {
    // Needs all items parsed first, so that loop=none conflicts with loop_out= or loop_in= in
    // either order. Ends that only the defaults set are cleared quietly.
    for (Line l : {Line::loop_out, Line::loop_in})
        if (given.line[int(l)]) {
            error = std::string("--pins: loop=none and ") + line_key[std::size_t(l)] +
                    " exclude each other; give one of them";
            return false;
        }
    map.pins[std::size_t(Line::loop_out)] = map.pins[std::size_t(Line::loop_in)] = 0;
    return true;
}
} // namespace

std::optional<PinMap> parse_pins(const PinRules& rules, const PinMap& defaults,
                                 const std::string& text, std::string& error) {
    // Lines the list leaves out keep their default pins, and those count in the checks below too.
    PinMap map = defaults;
    if (text.empty()) {
        error = "--pins needs a list such as " +
                (rules.example ? std::string(rules.example) : format_pins(defaults));
        return std::nullopt;
    }
    Given given;
    for (const std::string& item : split(text, ','))
        if (!parse_item(rules, item, map, given, error)) return std::nullopt;
    if (given.loop && !apply_loop_none(map, given, error)) return std::nullopt;
    // One end of a loopback named alone is half a wire.
    if (!map.bit(Line::loop_out) != !map.bit(Line::loop_in)) {
        error = std::string("--pins: the loopback needs both ends: give ") +
                (map.bit(Line::loop_out) ? "loop_in" : "loop_out") +
                " too (loop_out=D4,loop_in=D6 on a board with the wire), or neither";
        return std::nullopt;
    }
    // Checked once the list is complete, so two lines can swap pins: with cs on D0 and sk on D1,
    // "cs=D1,sk=D0" passes though the first item alone would clash.
    std::string clash = shared_pin_error(map.pins);
    if (!clash.empty()) {
        error = std::move(clash);
        return std::nullopt;
    }
    return map;
}

// Without a loopback both ends are left out and loop=none closes the list, since parse_none
// refuses loop_out=none and loop_in=none.
std::string format_pins(const PinMap& map) {
    std::string s;
    const bool loop = map.has_loopback();
    for (int k = 0; k < line_count; ++k) {
        const Line l = Line(k);
        if (!loop && (l == Line::loop_out || l == Line::loop_in)) continue;
        s += (s.empty() ? "" : ",") + std::string(line_key[std::size_t(k)]) + "=" +
             pins_name(map.bit(l));
    }
    return loop ? s : s + ",loop=none";
}

} // namespace wiring

// Reports the first clashing pair in line order, or "" when there is none. Lines without a pin
// have mask 0 and cannot clash.
std::string shared_pin_error(const wiring::PinMasks& pins) {
    using wiring::line_name;
    for (int a = 0; a < wiring::line_count; ++a)
        for (int b = a + 1; b < wiring::line_count; ++b) {
            const wiring::PinMask both = pins[std::size_t(a)] & pins[std::size_t(b)];
            if (!both) continue;
            const std::string pin = wiring::lowest_pin(both);
            const bool in_a = wiring::is_input(wiring::Line(a));
            const bool in_b = wiring::is_input(wiring::Line(b));
            // An input sharing with a driven line gets the more exact message, whichever of the
            // two comes first. Two inputs or two driven lines fall through to the general one.
            const int in = in_a ? a : in_b ? b : -1;
            const int other = in == a ? b : a;
            if (in >= 0 && !wiring::is_input(wiring::Line(other)))
                return std::string("--pins: ") + line_name[std::size_t(in)] +
                       " must be an input, but " + pin + " drives " +
                       line_name[std::size_t(other)] + "; give " + line_name[std::size_t(in)] +
                       " a pin of its own";
            return std::string("--pins: ") + line_name[std::size_t(a)] + " and " +
                   line_name[std::size_t(b)] + " share " + pin + "; give each line its own pin";
        }
    return "";
}

} // namespace pager
