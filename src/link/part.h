// The pager's memory as the bus shows it: where a READ's dummy 0 comes tells
// the part's address field (hw::family), and words 0 and 128 tell a 93C66
// from a 93C56, which ignores the eighth address bit and shows word 0 again
// at 128. Only a 93C66 in x16 organisation holds a pager image.
#pragma once

#include <string>

namespace pager {

struct PartSeen {
    int dummy_bit = 0;         // after which address bit the dummy 0 came; 0: none came
    bool words_differ = false; // words 0 and 128 read differently
    bool folded = false;       // a write showed its word at word n ^ 128 too: a 93C56
    unsigned folded_word = 0;  // that word n
};

enum class PartFit {
    pager_memory, // a 93C66 in x16: 8 address bits, words 0 and 128 differ
    unproven,     // 8 address bits, words 0 and 128 equal: a 93C66 or a 93C56
    other_part,   // proven not 256 x 16
    none,         // no dummy 0 came: no memory answered
};

PartFit part_fit(const PartSeen& p);

// The part in words: "93C66 in x16 organisation (256 x 16, 8 address bits;
// words 0 and 128 differ)", "93C46 in x16 organisation (64 x 16, 6 address
// bits)", "93C66 or 93C56 in x16 organisation (8 address bits; 256 or 128
// words: unproven, words 0 and 128 are equal)".
std::string part_name(const PartSeen& p);

// The line for a part proven not 256 x 16, before `what` ("nothing was
// written") and the fix: "the pager's memory is a 93C46 ..., not the
// 256 x 16 93C66 a pager image needs: nothing was written; fit a 93C66".
std::string wrong_part_line(const PartSeen& p, const std::string& what);

} // namespace pager
