// FTDI USB adapters as a back end: --adapter=ftdi[:VID:PID][,serial=S]
// [,interface=A|B|C|D] and its --pins, the chip found, claimed and its
// loopback checked before the screen starts, its wires traced by the
// bit-bang clock, and a chip pulled during the run said at the end.
#pragma once

#include <optional>

#include "backend/backend.h"
#include "ftdi/pins.h"

namespace pager {

struct FtdiSettings final : BackEndSettings {
    std::optional<ftdi::Selector> adapter; // --adapter=ftdi...
    std::optional<ftdi::PinMap> pins;      // --pins=...
};

extern const BackEnd ftdi_back_end;

} // namespace pager
