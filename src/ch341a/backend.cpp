#include "ch341a/backend.h"

#include <array>
#include <memory>

#include "backend/usb_bus.h"
#include "ch341a/bus.h"
#include "ch341a/usb.h"

namespace pager {

namespace {

[[maybe_unused]] const Ch341aSettings& own(const BackEndSettings& s) {
    return static_cast<const Ch341aSettings&>(s);
}

constexpr std::array<OptionText, 2> help{
    adapter_option("--adapter=ch341a[...]", "--adapter=ch341a[:VID:PID]",
                   "a CH341A USB programmer in its I/O mode with a 93xx adapter\n"
                   "board (default ids 1a86:5512; on Windows through WCH's\n"
                   "CH341PAR driver, CH341DLLA64.DLL)"),
    pins_option("its wiring, lines cs sk di do power loop_out loop_in on pins\n"
                "D0-D7, D6 and D7 inputs only (default the stock board's\n"
                "socket: cs=D0,sk=D3,di=D5,do=D7,power=none,loop=none; a\n"
                "board with those wires: power=D1+D2,loop_out=D4,loop_in=D6)"),
};

// A CH341A in its I/O mode always counts: its ids are a programmer's, never
// a serial cable's.
constexpr auto search =
    search_named<ch341a::Selector, ch341a::parse_selector, ch341a::search_adapters>;

constexpr AdapterRow adapter{
    .name = "ch341a",
    .form = "--adapter=ch341a[:VID:PID]",
    .select = read_selector<Ch341aSettings, ch341a::parse_selector>,
    .pins = read_pins<Ch341aSettings, ch341a::parse_pins>,
    .help = help,
    .search = search,
};

// A CH341A in its I/O mode: found, claimed and its loopback (or the memory's
// answer) checked before the screen starts; then in the chain as every USB
// adapter is (backend/usb_bus.h), its trace by the chip's clock.
std::optional<Problem> open(const BackEndSettings& b, const OpenFor& what, Chain& chain) {
    const Ch341aSettings& s = own(b);
    std::string error, notice;
    ch341a::Ch341aBus* usb = chain.keep(ch341a::Ch341aBus::open(
        *s.adapter, s.pins.value_or(ch341a::PinMap{}), *what.bus, error, notice));
    if (!usb) return Problem{error};
    if (!notice.empty()) report(notice);
    hook_usb_bus(chain, usb, {});
    if (!s.pins.value_or(ch341a::PinMap{}).has_loopback())
        chain.loopback_stand_in = "none on this wiring (loop=none): the pager's memory answered a "
                                  "READ at open in its place";
    return std::nullopt;
}
AdapterList list() {
    return list_usb<ch341a::list_adapters>();
}

} // namespace

const BackEnd ch341a_back_end{
    .name = "ch341a",
    .chosen_by = "--adapter",
    .adapter = &adapter,
    .defaults = usb_settings<Ch341aSettings>,
    .chosen = adapter_named<Ch341aSettings>,
    .open = open,
    .list = list,
    .listed_as = "CH341A",
};

} // namespace pager
