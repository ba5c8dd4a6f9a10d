// Looking at memories without changing them: diff of two images or profiles
// (or of one and the pager) and dump of an image's or the pager's 256 words.
#pragma once

#include <string>
#include <vector>

#include "app/session.h"
#include "image/image.h"
#include "image/profile.h"

namespace pager {

// diff A [B]: the settings that differ side by side, then the words that
// differ; ok when none does, mismatch otherwise, usage for a file refused.
ExitStatus diff(Run& r);
// The lines diff prints for the settings of two sides that differ
// ("language: pager English, site.bin Spanish"), in the form's order.
std::vector<std::string> setting_change_lines(const std::string& a_name, const Profile& a,
                                              const std::string& b_name, const Profile& b);
// dump [IMAGE]: the words as dump_text lays them out.
ExitStatus dump(Run& r);

// The 256 words in hex, 8 a line after the first word's number
// ("000: 0000 0000 ..."); the greeting's line ends with its 16 characters,
// low byte of each word first, anything but printable ASCII as '.'.
std::string dump_text(const Words& words);

} // namespace pager
