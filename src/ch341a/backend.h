// CH341A USB programmers as a back end: --adapter=ch341a[:VID:PID] and its
// --pins, the chip found, claimed and its loopback (or, on a board without
// one, the memory's answer) checked before the screen starts, its wires
// traced by the chip's clock, and a programmer pulled during the run said at
// the end.
#pragma once

#include <optional>

#include "backend/backend.h"
#include "ch341a/pins.h"

namespace pager {

struct Ch341aSettings final : BackEndSettings {
    std::optional<ch341a::Selector> adapter; // --adapter=ch341a...
    std::optional<ch341a::PinMap> pins;      // --pins=...
};

extern const BackEnd ch341a_back_end;

} // namespace pager
