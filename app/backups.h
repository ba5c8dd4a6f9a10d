// The backups as a record of each pager: `backups` lists them (files only,
// no adapter), newest first, by address A; `restore` writes one back.
#pragma once

#include "app/session.h"

namespace pager {

// backups [--address=A] [--json]: one line a backup (time, address A,
// greeting, language, file), the folder named once.
ExitStatus list_backups(Run& r);

// restore [BACKUP] [--yes]: the pager read; the newest backup of its address
// A that differs from what it holds (or BACKUP) shown as diff shows it, asked
// for, then written as write writes and verified over all 256 words.
ExitStatus restore(Run& r);

} // namespace pager
