// program: a profile onto one pager, or a batch of pagers counting their
// address A up, each read, backed up, written where it differs, verified
// and logged.
#pragma once

#include "app/session.h"
#include "image/profile.h"

namespace pager {

ExitStatus program(Run& r);

// The profile a run programs (or verifies): the file, checked line by line
// (every bad line said, up to 20, then a count), with every --set over it.
std::optional<Problem> load_profile(const Options& o, Profile& profile);

} // namespace pager
