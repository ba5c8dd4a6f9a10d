/*
 * Turns the text of --pins and --adapter into a PinMap or a Selector and back, giving the shared
 * wiring parser this chip's pin rules and the default map to start from.
 */
#include "ch341a/pins.h"

#include <utility>
#include <vector>

#include "backend/pin_wiring.h"

namespace pager::ch341a {

namespace {
const wiring::PinRules rules{
    .pin_number = wiring::d_pin,
    .pins = "D0 to D7",
    .drive = drive_pins,
    .chip = "CH341A",
    .drive_pins = "D0 to D5",
    .several_power = true,
    .none = true,
};
} // namespace

std::optional<PinMap> parse_pins(const std::string& text, std::string& error) {
    auto m = wiring::parse_pins(rules, PinMap{}, text, error);
    if (!m) return std::nullopt;
    return PinMap(*m);
}

std::string to_text(const PinMap& map) {
    return wiring::format_pins(map);
}

std::optional<Selector> parse_selector(const std::string& text, std::string& error) {
    const std::vector<std::string> head = wiring::split(text, ':');
    Selector s;
    if (head[0] != "ch341a" || (head.size() != 1 && head.size() != 3)) {
        error = "unknown adapter '" + text + "' (known: --adapter=ch341a[:VID:PID])";
        return std::nullopt;
    }
    // With one part the Selector keeps its default ids. With three, as in ch341a:1a86:5512, both
    // must parse and neither may be zero; a lone VID makes two parts and was refused above.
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
