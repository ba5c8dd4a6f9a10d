/*
 * Holds the parallel-port bus and the pointer bus() follows; set_bus() only borrows its argument,
 * which must outlive its use.
 */
#include "link/bus.h"

#include "link/parallel_port.h"

namespace pager {

template class BitBang<ParallelPortBus>;

namespace {
ParallelPortBus parallel_port{hw::slow};
}
Bus* detail::active_bus = &parallel_port;

ParallelPortBus& parallel_port_bus() {
    return parallel_port;
}

void set_bus(Bus* b) {
    detail::active_bus = b ? b : &parallel_port;
}

} // namespace pager
