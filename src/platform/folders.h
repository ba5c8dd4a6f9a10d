// Folders named by the environment. As the XDG base directory rules say, a
// relative HOME or XDG_*_HOME is no folder at all: it would name one under
// whatever the working directory happens to be.
#pragma once

#include <string>

namespace pager {

// The value when it names an absolute folder, else null.
const char* absolute_folder(const char* value);

// $HOME when absolute, else the home folder of the user's passwd entry;
// empty when neither is one.
std::string home_folder();

} // namespace pager
