#include "link/part.h"

#include <vector>

#include "hw/hardware.h"

namespace pager {

namespace {
// The parts of the family whose address field has `bits` bits, the larger first.
std::vector<hw::Geometry> candidates(const PartSeen& p) {
    std::vector<hw::Geometry> out;
    for (auto m = hw::family.rbegin(); m != hw::family.rend(); ++m)
        for (bool x8 : {false, true}) {
            const hw::Geometry g{&*m, x8};
            if (g.address_bits() != p.dummy_bit) continue;
            // Cells of their own for every address: the words told apart show
            // it; a write that showed up at n ^ 128 shows the one that does not.
            // (A READ of another field reaches no word n, so only the
            // 93C66's field tells these.)
            const bool folds = g.cells() < 1u << g.address_bits();
            const bool told = p.dummy_bit == hw::address_bits;
            if (told && ((p.words_differ && folds) || (p.folded && !folds))) continue;
            out.push_back(g);
        }
    return out;
}

std::string joined(const std::vector<hw::Geometry>& gs, std::string (*one)(const hw::Geometry&)) {
    std::string s;
    for (const hw::Geometry& g : gs)
        s += (s.empty() ? "" : " or ") + one(g);
    return s;
}
} // namespace

PartFit part_fit(const PartSeen& p) {
    if (p.dummy_bit == 0) return PartFit::none;
    if (p.dummy_bit != hw::pager_memory.address_bits() || p.folded) return PartFit::other_part;
    return p.words_differ ? PartFit::pager_memory : PartFit::unproven;
}

std::string part_name(const PartSeen& p) {
    const std::vector<hw::Geometry> gs = candidates(p);
    const std::string bits = std::to_string(p.dummy_bit) + " address bits";
    if (gs.empty())
        return "no 93Cx6 part (the dummy 0 of its READ came after address bit " +
               std::to_string(p.dummy_bit) + ")";
    const bool x8 = gs.front().x8;
    std::string s = joined(gs, [](const hw::Geometry& g) { return std::string(g.part->name); }) +
                    (x8 ? " in x8 organisation (" : " in x16 organisation (");
    if (part_fit(p) == PartFit::unproven) {
        return s + bits + "; " + std::to_string(gs.front().cells()) + " or " +
               std::to_string(gs.back().cells()) + " words: unproven, words 0 and 128 are equal)";
    }
    s += joined(gs, [](const hw::Geometry& g) { return std::to_string(g.cells()); }) + " x " +
         std::to_string(gs.front().data_bits()) + ", " + bits;
    if (p.folded)
        return s + "; word " + std::to_string(p.folded_word ^ 128u) +
               " showed the word just written to word " + std::to_string(p.folded_word) + ")";
    if (part_fit(p) == PartFit::pager_memory) return s + "; words 0 and 128 differ)";
    return s + ")";
}

std::string wrong_part_line(const PartSeen& p, const std::string& what) {
    const std::vector<hw::Geometry> gs = candidates(p);
    bool x8_pager_part = false;
    for (const hw::Geometry& g : gs)
        x8_pager_part = x8_pager_part || (g.x8 && g.part == hw::pager_memory.part);
    const std::string fix = x8_pager_part ? "a 93C66 wired for x8 takes x16 with its ORG pin tied "
                                            "to VCC; any other part: fit a 93C66"
                                          : "fit a 93C66 (256 x 16)";
    return "the pager's memory is a " + part_name(p) + ", not the 256 x 16 93C66 a pager image " +
           "needs: " + what + "; " + fix;
}

} // namespace pager
