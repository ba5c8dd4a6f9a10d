// The FTDI adapter's wiring (--pins) and device choice (--adapter=): a text
// that is taken reads back the same from its own canonical form, which is a
// fixed point; a taken wiring has every line on a pin of its own; a refused
// text is one line, as printed, that names the option.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ftdi/pins.h"
#include "fuzz_check.h"
#include "platform/parse.h"

using namespace pager;
using namespace pager::ftdi;

namespace {
void check_refusal(const std::string& error, bool selector) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(printable(error).find('\n') == std::string::npos);
    if (selector)
        FUZZ_CHECK(error.rfind("--adapter", 0) == 0 || error.rfind("unknown adapter '", 0) == 0);
    else
        FUZZ_CHECK(error.rfind("--pins", 0) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 512) return -1;
    const bool selector = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (!selector) {
        const auto map = parse_pins(text, error);
        if (!map) {
            check_refusal(error, false);
            return 0;
        }
        for (int a = 0; a < line_count; ++a) {
            // One pin a line, D0 to D7.
            const auto m = map->bit(Line(a));
            FUZZ_CHECK(m && m <= 0x80 && (m & (m - 1)) == 0);
            for (int b = a + 1; b < line_count; ++b)
                FUZZ_CHECK(map->pin(Line(a)) != map->pin(Line(b)));
        }
        // The inputs are never driven.
        FUZZ_CHECK((map->outputs() & (map->bit(Line::dout) | map->bit(Line::loop_in))) == 0);
        const std::string canonical = format_pins(*map);
        std::string again_error;
        const auto again = parse_pins(canonical, again_error);
        FUZZ_CHECK(again && *again == *map);
        FUZZ_CHECK(format_pins(*again) == canonical);
    } else {
        const auto sel = parse_selector(text, error);
        if (!sel) {
            check_refusal(error, true);
            return 0;
        }
        FUZZ_CHECK((sel->vid == 0) == (sel->pid == 0));
        FUZZ_CHECK(sel->interface == 0 || (sel->interface >= 'A' && sel->interface <= 'D'));
        const std::string canonical = format_selector(*sel);
        std::string again_error;
        const auto again = parse_selector(canonical, again_error);
        FUZZ_CHECK(again && *again == *sel);
        FUZZ_CHECK(format_selector(*again) == canonical);
    }
    return 0;
}
