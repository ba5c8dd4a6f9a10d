// program: a profile onto one pager, or a batch of pagers counting their
// address A up, each read, backed up, written where it differs, verified
// and logged.
#pragma once

#include "app/session.h"

namespace pager {

ExitStatus program(Run& r);

} // namespace pager
