// CH347 programmers as a back end: --adapter=ch347[...], the chip found,
// claimed, its SPI engine set for the class of part and the memory's answer
// checked before the screen starts, its wires traced by the SPI clock, and a
// chip pulled during the run said at the end. --pins does not apply: the
// engine's lines are its own.
#pragma once

#include <optional>

#include "backend/backend.h"
#include "ch347/protocol.h"

namespace pager {

struct Ch347Settings final : BackEndSettings {
    std::optional<ch347::Selector> adapter; // --adapter=ch347...
};

extern const BackEnd ch347_back_end;

} // namespace pager
