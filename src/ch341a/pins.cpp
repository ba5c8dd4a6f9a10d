#include "ch341a/pins.h"

#include <utility>
#include <vector>

#include "backend/pin_wiring.h"

namespace pager::ch341a {

namespace {
// D0..D7 (either case); -1 when it is not one.
int pin_number(const std::string& t) {
    if (t.size() == 2 && (t[0] == 'D' || t[0] == 'd') && t[1] >= '0' && t[1] <= '7')
        return t[1] - '0';
    return -1;
}
} // namespace

namespace {
// What the items of a --pins list have set so far.
struct Given {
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
    int line = -1;
    for (int k = 0; k < line_count; ++k)
        if (key == line_key[std::size_t(k)]) line = k;
    return line;
}

// "none" for a line: only power may go without a pin here.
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

// "D3" or, for power, "D1+D2": the pins as a mask.
bool parse_line_pins(Line l, const std::string& key, const std::string& value, std::uint8_t& mask,
                     std::string& error) {
    const std::string name = line_name[std::size_t(l)];
    mask = 0;
    const std::vector<std::string> names = wiring::split(value, '+');
    for (const std::string& p : names) {
        const int pin = pin_number(p);
        if (pin < 0) {
            error = l == Line::power
                        ? "--pins: power needs pins D0 to D5, one or joined by + (D1+D2), "
                          "or none"
                        : "--pins: " + key + " needs a pin D0 to D7";
            return false;
        }
        if (mask & (1u << pin)) {
            error = "--pins: " + key + " names D" + std::to_string(pin) + " twice";
            return false;
        }
        mask = std::uint8_t(mask | 1u << pin);
    }
    if (names.size() > 1 && l != Line::power) {
        error = "--pins: " + name + " takes one pin, not " + value;
        return false;
    }
    if (!is_input(l) && (mask & ~drive_pins)) {
        error = "--pins: " + name + " must be driven, but " +
                wiring::lowest_pin(mask & ~drive_pins) + " only reads on the CH341A; give " + name +
                " one of D0 to D5";
        return false;
    }
    return true;
}

// One key=value item of the list.
bool parse_item(const std::string& item, PinMap& map, Given& given, std::string& error) {
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "loop") return parse_loop(value, given, error);
    const int line = line_of(key);
    if (line < 0) {
        error = "--pins: unknown line '" + key +
                "' (known: cs, sk, di, do, power, loop_out, loop_in, loop)";
        return false;
    }
    if (given.line[line]) {
        error = "--pins: line " + key + " is given more than once";
        return false;
    }
    given.line[line] = true;
    const Line l = Line(line);
    std::uint8_t mask = 0;
    if (value == "none" ? !parse_none(l, key, error) : !parse_line_pins(l, key, value, mask, error))
        return false;
    map.pins[std::size_t(line)] = mask;
    return true;
}

// loop=none takes both ends of the loopback away; naming either end as well
// contradicts it.
bool apply_loop_none(PinMap& map, const Given& given, std::string& error) {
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

std::optional<PinMap> parse_pins(const std::string& text, std::string& error) {
    PinMap map;
    if (text.empty()) {
        error = "--pins needs a list such as " + to_text(map);
        return std::nullopt;
    }
    Given given;
    for (const std::string& item : wiring::split(text, ','))
        if (!parse_item(item, map, given, error)) return std::nullopt;
    if (given.loop && !apply_loop_none(map, given, error)) return std::nullopt;
    // The stock board has no loopback: one end named alone is half a wire.
    if (!map.bit(Line::loop_out) != !map.bit(Line::loop_in)) {
        error = std::string("--pins: the loopback needs both ends: give ") +
                (map.bit(Line::loop_out) ? "loop_in" : "loop_out") +
                " too (loop_out=D4,loop_in=D6 on a board with the wire), or neither";
        return std::nullopt;
    }
    // Two lines on one pin, as the FTDI adapter checks it.
    std::string clash = shared_pin_error(map.pins);
    if (!clash.empty()) {
        error = std::move(clash);
        return std::nullopt;
    }
    return map;
}

std::string to_text(const PinMap& map) {
    std::string s;
    const bool loop = map.has_loopback();
    for (int k = 0; k < line_count; ++k) {
        const Line l = Line(k);
        if (!loop && (l == Line::loop_out || l == Line::loop_in)) continue;
        s += (s.empty() ? "" : ",") + std::string(line_key[std::size_t(k)]) + "=" +
             wiring::pins_name(map.bit(l));
    }
    return loop ? s : s + ",loop=none";
}

std::optional<Selector> parse_selector(const std::string& text, std::string& error) {
    const std::vector<std::string> head = wiring::split(text, ':');
    Selector s;
    if (head[0] != "ch341a" || (head.size() != 1 && head.size() != 3)) {
        error = "unknown adapter '" + text + "' (known: --adapter=ch341a[:VID:PID])";
        return std::nullopt;
    }
    if (head.size() == 3 && (!wiring::parse_usb_id(head[1], s.vid) ||
                             !wiring::parse_usb_id(head[2], s.pid) || !s.vid || !s.pid)) {
        error = "--adapter=ch341a:VID:PID needs two hexadecimal USB ids such as ch341a:1a86:5512";
        return std::nullopt;
    }
    return s;
}

std::string to_text(const Selector& sel) {
    if (sel == Selector{}) return "ch341a";
    return "ch341a:" + wiring::usb_ids(sel.vid, sel.pid);
}

} // namespace pager::ch341a
