#include "link/bus.h"

#include "link/link.h"
#include "platform/ports.h"

namespace pager {

void ParallelPortBus::raise(std::uint8_t mask) {
    outportb(lptdata, std::uint8_t(inportb(lptdata) | mask));
}

void ParallelPortBus::lower(std::uint8_t mask) {
    outportb(lptdata, std::uint8_t(inportb(lptdata) & ~mask));
}

void ParallelPortBus::clear() {
    outportb(lptdata, 0);
}

bool ParallelPortBus::sample_do() {
    return inportb(lptstat) & hw::status::DO;
}

bool ParallelPortBus::sample_loop() {
    return inportb(lptstat) & hw::status::LOOP_IN;
}

std::size_t ParallelPortBus::queue_do() {
    if (resolved_) {
        samples_.clear();
        resolved_ = false;
    }
    samples_.push_back(sample_do());
    return samples_.size() - 1;
}

std::uint64_t ParallelPortBus::now_us() {
    return ports().now_us();
}

namespace {
ParallelPortBus parallel_port;
}
Bus* detail::active_bus = &parallel_port;

void set_bus(Bus* b) {
    detail::active_bus = b ? b : &parallel_port;
}

} // namespace pager
