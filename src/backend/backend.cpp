#include "backend/backend.h"

#include <cstdio>

#include "link/link.h"
#include "link/parallel_port.h"
#include "platform/problem.h"

namespace pager {

void report(const std::string& message) {
    write_error_line(stderr, message);
}

const hw::Timing* timing_class(const std::string& name) {
    if (name == "fast") return &hw::fast;
    if (name == "slow") return &hw::slow;
    return nullptr;
}

Chain::~Chain() {
    // Until the screen is up, any failure removes a memory file this run
    // created, and changes no file that was there.
    if (!started)
        for (const auto& undo : undo_unstarted)
            undo();
    while (!parts_.empty())
        parts_.pop_back();
}

std::optional<Problem> build_chain(const BackEnd& back_end, const BackEndSettings& settings,
                                   const OpenFor& what, const std::optional<std::string>& trace,
                                   Chain& chain) {
    if (auto failed = back_end.open(settings, what, chain)) return failed;
    // A back end without a bus of its own is the parallel-port adapter on its
    // ports, holding the phases for the class of part --bus names.
    if (!chain.bus) chain.port_bus = chain.keep(std::make_unique<ParallelPortBus>(*what.bus));
    if (!trace) return std::nullopt;
    if (!chain.port) return Problem{"--trace needs an adapter on a port", ExitStatus::usage};
    std::string error;
    chain.trace = chain.keep(
        VcdTrace::open(*trace, error, chain.trace_avoids ? &*chain.trace_avoids : nullptr));
    if (!chain.trace) return Problem{error, ExitStatus::usage};
    if (chain.trace_itself)
        chain.trace_itself(*chain.trace);
    else
        chain.trace->attach(*chain.port, {chain.trace_base, chain.probe_do, chain.trace_clock});
    return std::nullopt;
}

void install(const Chain& chain) {
    set_ports(chain.trace && !chain.trace_itself ? chain.trace : chain.port);
    set_bus(chain.bus ? chain.bus : chain.port_bus);
}

void idle_lines(const Chain& chain) {
    if (!chain.bus && lptdata) ports().out(lptdata, 0);
}

int finish_run(Chain& chain, const RunEnd& end) {
    set_ports(nullptr);
    set_bus(nullptr);
    int status = end.status;
    if (!end.message.empty()) report(end.message);
    for (const auto& check : chain.checks)
        check(status);
    std::string error;
    if (chain.trace && !chain.trace->close(error)) {
        // An incomplete trace is a failure, not a quiet success.
        report(error);
        if (status == 0) status = 1;
    }
    if (chain.finish) chain.finish(end, status);
    return status;
}

} // namespace pager
