// Real parallel ports through ppdev as a back end: --port=DEV|BASE, the
// ports opened and claimed before the screen starts, and why a port was not
// probed said after the end.
#pragma once

#include <optional>
#include <string>

#include "backend/backend.h"

namespace pager {

struct PpdevSettings final : BackEndSettings {
    std::optional<std::string> port; // --port=DEV or --port=BASE
};

extern const BackEnd ppdev_back_end;

} // namespace pager
