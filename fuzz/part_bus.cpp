#include "part_bus.h"

namespace pager {

template class BitBang<fuzz::PartBus>;

namespace fuzz {

void PartBus::write_lines(std::uint8_t lines) {
    lines_ = lines;
    clock_ns_ += access_ns;
    ++accesses_;
    if (faults_.no_pager || unplugged()) return;
    part_.drive(lines & hw::line::CS, lines & hw::line::SK, lines & hw::line::DI, clock_ns_);
}

std::uint8_t PartBus::read_inputs(std::uint8_t which) {
    clock_ns_ += access_ns;
    ++accesses_;
    if (unplugged()) return 0;
    std::uint8_t s = 0;
    if ((which & hw::status::LOOP_IN) && (lines_ & hw::line::LOOP)) s |= hw::status::LOOP_IN;
    // Without a pager nothing drives DO: the pull-up holds it high.
    if ((which & hw::status::DO) && (faults_.no_pager || part_.sample_do(clock_ns_)))
        s |= hw::status::DO;
    return s;
}

} // namespace fuzz
} // namespace pager
