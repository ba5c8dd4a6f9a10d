#include "ch347/backend.h"

#include <array>
#include <memory>

#include "backend/usb_bus.h"
#if PAGERPROG_HAS_LIBUSB
#include "ch347/bus.h"
#include "ch347/usb.h"
#endif

namespace pager {

namespace {

[[maybe_unused]] const Ch347Settings& own(const BackEndSettings& s) {
    return static_cast<const Ch347Settings&>(s);
}

constexpr std::array<OptionText, 1> help{
    adapter_option("--adapter=ch347[...]",
                   "--adapter=ch347[:VID:PID][,sample=auto|rise|fall][,chain=auto|on|off]",
                   "a CH347 programmer's SPI engine with a 93xx adapter plate\n"
                   "(CH347T in mode 1, 1a86:55db, or CH347F, 1a86:55de); where it\n"
                   "reads MISO and whether commands share a transfer are found at\n"
                   "open unless given"),
};

std::string no_pins(BackEndSettings&, const std::string&) {
    return "--pins does not apply to --adapter=ch347: its SPI engine drives CS, SK and DI and "
           "reads DO on the 25xx socket's CS, SCK, MOSI and MISO (the 93xx adapter plate); leave "
           "--pins out";
}

// A CH347 with its SPI engine always counts: programmer boards carry it in
// that mode. A build without libusb looks for none.
#if PAGERPROG_HAS_LIBUSB
constexpr auto search =
    search_named<ch347::Selector, ch347::parse_selector, ch347::search_adapters>;
#else
SearchResult search(std::span<const std::string>) {
    return {};
}
#endif

constexpr AdapterRow adapter{
    .name = "ch347",
    .form = "--adapter=ch347[:VID:PID][,sample=...][,chain=...]",
    .select = read_selector<Ch347Settings, ch347::parse_selector>,
    .pins = no_pins,
    .help = help,
    .search = search,
};

#if PAGERPROG_HAS_LIBUSB
// Found, claimed, set and the memory's answer checked before the screen
// starts; then in the chain as every USB adapter is (backend/usb_bus.h), its
// trace by the SPI clock.
std::optional<Problem> open(const BackEndSettings& b, const OpenFor& what, Chain& chain) {
    std::string error, notice;
    ch347::Ch347Bus* usb =
        chain.keep(ch347::Ch347Bus::open(*own(b).adapter, *what.bus, error, notice));
    if (!usb) return Problem{error};
    if (!notice.empty()) report(notice);
    hook_usb_bus(chain, usb, {});
    return std::nullopt;
}
AdapterList list() {
    return list_usb<ch347::list_adapters>();
}
#else
// A build without libusb (Windows, until the vendor's library is used): the
// options parse as anywhere, the adapter is one line naming what it needs.
constexpr const char* no_usb = "CH347 adapters on Windows need WCH's CH347DLL driver, which this "
                               "build does not use yet; use --simulate here, or pagerprog on "
                               "Linux for the adapter";
constexpr auto open = refuse_open<no_usb>;
constexpr auto list = refuse_list<no_usb>;
#endif

} // namespace

const BackEnd ch347_back_end{
    .name = "ch347",
    .chosen_by = "--adapter",
    .adapter = &adapter,
    .defaults = usb_settings<Ch347Settings>,
    .chosen = adapter_named<Ch347Settings>,
    .open = open,
    .list = list,
    .listed_as = "CH347",
};

} // namespace pager
