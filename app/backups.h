// The backups as a record of each pager: `backups` lists them (files only,
// no adapter), newest first, by address A.
#pragma once

#include "app/session.h"

namespace pager {

// backups [--address=A] [--json]: one line a backup (time, address A,
// greeting, language, file), the folder named once.
ExitStatus list_backups(Run& r);

} // namespace pager
