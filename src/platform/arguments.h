// The command line as main() takes it on every system: UTF-8 text. On
// Windows the wide command line is read (argv holds the ANSI code page's
// idea of it), and the standard streams are put in binary mode, so that the
// program's lines end in LF as on POSIX, with the console shown UTF-8.
#pragma once

#include <string>
#include <vector>

namespace pager {

// argv[1...] as UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

} // namespace pager
