// What verify says of a pager that does not hold what it should: the settings
// that differ, each with both values as show prints them, and the words that
// differ, one line each, for standard output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/profile.h"
#include "image/programming.h"

namespace pager {

// "language: pager Spanish, profile English": one line per field, in the
// form's order, whose value in `wanted` the pager's settings do not show.
// `other` names the other side ("profile", "image"). A field `wanted` does
// not give is left alone unless `every_field` (an image's settings, where a
// field without a value is one the form has no name for, and that differs
// from a named one).
std::vector<std::string> setting_lines(const Profile& pager, const Profile& wanted,
                                       const std::string& other, bool every_field);

// "word 100: pager 0x1234, image 0x5678" for the first `shown` differences
// (all of them when `shown` is 0), then "... and N more differing words";
// `held` and `wanted` name the two sides (a difference's held and wanted).
std::vector<std::string> word_lines(const Differences& d, std::size_t shown,
                                    const std::string& held = "pager",
                                    const std::string& wanted = "image");

} // namespace pager
