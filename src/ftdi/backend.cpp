#include "ftdi/backend.h"

#include <array>
#include <memory>

#include "backend/usb_bus.h"
#include "ftdi/bus.h"

namespace pager {

namespace {

// The cast is unchecked: s must be an FtdiSettings, as the maker in ftdi_back_end creates.
const FtdiSettings& own(const BackEndSettings& s) {
    return static_cast<const FtdiSettings&>(s);
}

constexpr std::array<OptionText, 2> help{
    adapter_option("--adapter=ftdi[...]", "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]",
                   "an FTDI USB adapter (FT232R, FT232H, FT2232H, FT4232H) in\n"
                   "bit-bang mode; without ids the first FT232R/FT232H/FT2232H\n"
                   "(on Windows through FTDI's D2XX driver, FTD2XX.DLL)"),
    pins_option("its wiring, lines cs sk di do power loop_out loop_in on pins\n"
                "D0-D7 (default cs=D3,sk=D0,di=D1,do=D2,power=D4,\n"
                "loop_out=D5,loop_in=D6)"),
};

// An FTDI chip counts only when the configuration names its ids.
constexpr auto search = search_named<ftdi::Selector, ftdi::parse_selector, ftdi::search_adapters>;

constexpr AdapterRow adapter{
    .name = "ftdi",
    .form = "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D]",
    .select = read_selector<FtdiSettings, ftdi::parse_selector>,
    .pins = read_pins<FtdiSettings, ftdi::parse_pins>,
    .help = help,
    .search = search,
};

// An FTDI chip in synchronous bit-bang mode: found, claimed and its loopback
// checked before the screen starts; then in the chain as every USB adapter
// is (backend/usb_bus.h), its trace by its bit-bang clock.
std::optional<Problem> open(const BackEndSettings& b, const OpenFor& what, Chain& chain) {
    const FtdiSettings& s = own(b);
    std::string error;
    ftdi::FtdiBus* usb = chain.keep(
        ftdi::FtdiBus::open(*s.adapter, s.pins.value_or(ftdi::PinMap{}), *what.bus, error));
    if (!usb) return Problem{error};
    hook_usb_bus(chain, usb, "FTDI ");
    return std::nullopt;
}
AdapterList list() {
    return list_usb<ftdi::list_adapters>();
}

} // namespace

const BackEnd ftdi_back_end{
    .name = "ftdi",
    .chosen_by = "--adapter",
    .adapter = &adapter,
    .defaults = usb_settings<FtdiSettings>,
    .chosen = adapter_named<FtdiSettings>,
    .open = open,
    .list = list,
    .listed_as = "FTDI chip",
};

} // namespace pager
