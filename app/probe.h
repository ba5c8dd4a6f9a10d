// pagerprog probe: the adapter and the pager's memory checked, reading only,
// one line each with what is wrong and its fix; without adapter options, the
// adapters the machine shows.
#pragma once

#include "app/session.h"

namespace pager {

// ok when the adapter and the memory answer, else device.
ExitStatus probe(Run& r);

} // namespace pager
