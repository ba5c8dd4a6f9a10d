/*
 * Turns the text of --pins and --adapter= into a PinMap and a Selector, and both back into text.
 * Pin text goes through the wiring code, which is handed the rules table with pin_number as its
 * reader of pin names; selector text is split there too, but checked here piece by piece. Both
 * parsers return nullopt on bad input, and no state is kept between calls.
 */
#include "ftdi/pins.h"

#include <cctype>
#include <utility>
#include <vector>

#include "backend/pin_wiring.h"

namespace pager::ftdi {

namespace {
std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A pin by its bit-bang name or its FT232R serial signal; -1 when unknown.
int pin_number(const std::string& text) {
    // The index is the pin's bit in the port: "rts#" is upper-cased, loses its # and gives 2, the
    // same pin as D2.
    static const char* const serial[8] = {"TXD", "RXD", "RTS", "CTS", "DTR", "DSR", "DCD", "RI"};
    std::string t = upper(text);
    if (!t.empty() && t.back() == '#') t.pop_back(); // RTS#, as the data sheet writes it
    if (t.size() == 2 && t[0] == 'D' && t[1] >= '0' && t[1] <= '7') return t[1] - '0';
    for (int k = 0; k < 8; ++k)
        if (t == serial[k]) return k;
    return -1;
}
} // namespace

namespace {
const wiring::PinRules rules{
    .pin_number = pin_number,
    .pins = "D0 to D7 (or TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI)",
    .drive = 0xFF,
    .chip = "FTDI chip",
    .drive_pins = "D0 to D7",
    .example = "cs=D3,sk=D0,di=D1,do=D2,power=D4",
};
} // namespace

std::string format_pins(const PinMap& map) {
    return wiring::format_pins(map);
}

std::optional<PinMap> parse_pins(const std::string& text, std::string& error) {
    // Parsing starts from the default wiring, so "cs=D7" moves only cs.
    auto m = wiring::parse_pins(rules, PinMap{}, text, error);
    if (!m) return std::nullopt;
    return PinMap(*m);
}

std::optional<Selector> parse_selector(const std::string& text, std::string& error) {
    const std::string form = "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]";
    std::vector<std::string> parts = wiring::split(text, ',');
    std::vector<std::string> head = wiring::split(parts[0], ':');
    Selector s;
    // "ftdi:0403" splits into two pieces, a vendor without a product, and is refused here.
    if (head[0] != "ftdi" || (head.size() != 1 && head.size() != 3)) {
        error = "unknown adapter '" + text + "' (known: " + form + ")";
        return std::nullopt;
    }
    // Zero ids are refused because 0 in a Selector stands for an id that was not given.
    if (head.size() == 3 && (!wiring::parse_usb_id(head[1], s.vid) ||
                             !wiring::parse_usb_id(head[2], s.pid) || !s.vid || !s.pid)) {
        error = "--adapter=ftdi:VID:PID needs two hexadecimal USB ids such as ftdi:0403:6001";
        return std::nullopt;
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string& p = parts[k];
        // A value is stored only while its field is still empty, so a repeated key falls through
        // to the given-twice branch. A bare "serial=" with none before it, or "interface=E" as the
        // first interface, ends in the last branch.
        if (p.rfind("serial=", 0) == 0 && p.size() > 7 && s.serial.empty()) {
            s.serial = p.substr(7);
        } else if (p.rfind("interface=", 0) == 0 && p.size() == 11 && !s.interface &&
                   std::string("ABCD").find(char(std::toupper(p[10]))) != std::string::npos) {
            s.interface = char(std::toupper(p[10]));
        } else if ((p.rfind("serial=", 0) == 0 && !s.serial.empty()) ||
                   (p.rfind("interface=", 0) == 0 && s.interface)) {
            error = "--adapter: '" + p.substr(0, p.find('=')) + "' is given twice; name one (" +
                    form + ")";
            return std::nullopt;
        } else {
            error = "--adapter: '" + p + "' is not serial=S or interface=A|B|C|D (" + form + ")";
            return std::nullopt;
        }
    }
    return s;
}

std::string format_selector(const Selector& s) {
    std::string text = "ftdi";
    if (s.vid || s.pid) text += ":" + wiring::usb_ids(s.vid, s.pid);
    if (!s.serial.empty()) text += ",serial=" + s.serial;
    // The std::string matters: adding a char to a bare literal would move a pointer instead of
    // joining text.
    if (s.interface) text += std::string(",interface=") + s.interface;
    return text;
}

} // namespace pager::ftdi
