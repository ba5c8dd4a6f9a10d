// The one place the program is put together. From the options it builds the
// chain a run drives: port back end -> optional bus trace -> bus, with the
// back end taken from a table. main() builds the chain before the screen
// starts, installs it, runs, and finishes it; nothing else is steered
// through globals.
//
// A new adapter is one row of `back_ends`: when it is chosen, and an open()
// that fills the Chain (the PortIO doing register accesses, or a Bus of its
// own for an adapter that is not a parallel port, the bases detection
// probes, what the trace follows, and what to do at the end of the run).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"
#include "control/control.h"
#include "link/bus.h"
#include "platform/ports.h"
#include "platform/trace.h"

namespace pager {

class MemoryFile;
class ParallelPortBus;

// A start that cannot go on: one line for stderr, and the exit status.
struct StartError {
    std::string message;
    int status = 1;
};

// Everything one run drives. The pieces are owned here and destroyed in the
// reverse order of their making (the memory goes before the file it stores
// into).
class Chain {
  public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain();

    template <class T> T* keep(std::unique_ptr<T> part) {
        T* raw = part.get();
        parts_.push_back(std::shared_ptr<void>(std::move(part)));
        return raw;
    }

    // The back end doing the register accesses; nullptr for an adapter that
    // brings a bus of its own and no ports.
    PortIO* port = nullptr;
    // The line-level bus; nullptr: the parallel-port adapter on the ports.
    Bus* bus = nullptr;
    // The bases detection probes.
    std::vector<std::uint16_t> probe_bases{port_bases.begin(), port_bases.end()};
    // What a trace follows: the adapter's data register, DO as the memory
    // drives it (simulation only), and where its time comes from.
    std::function<std::uint16_t()> trace_base;
    std::function<DoLevel()> probe_do;
    VcdTrace::Clock trace_clock = VcdTrace::Clock::wall;
    VcdTrace* trace = nullptr;
    // For an adapter that records its wires itself (by its own clock), in
    // place of the trace wrapping `port`.
    std::function<void(VcdTrace& trace)> trace_itself;
    // The simulated pager's memory file, when one is used.
    MemoryFile* memory_file = nullptr;
    // The parallel-port adapter's bus on `port`, holding its phases for the
    // class of part --bus names; made when the back end brings no bus.
    ParallelPortBus* port_bus = nullptr;
    // After the run, the screen gone, before the trace is closed: what the
    // back end found wrong with the run, on stderr; may raise the exit status.
    std::vector<std::function<void(int& status)>> checks;
    // After the run, the screen gone: the back end lets go of what it holds,
    // says what went wrong on stderr and may raise the exit status.
    std::function<void(const FormEnd& end, int& status)> finish;
    // Set once the screen is up: from then on a memory file this run created
    // stays, whatever happens.
    bool started = false;

  private:
    std::vector<std::shared_ptr<void>> parts_;
};

struct BackEnd {
    const char* name;
    bool (*chosen)(const Options& opt);
    std::optional<StartError> (*open)(const Options& opt, Chain& chain);
};

// In the order they are tried; the first chosen is used, the last is always
// chosen.
extern const std::span<const BackEnd> back_ends;

// The back end, then the bus trace the options name, into `chain`. On a
// failure nothing is left behind (a memory file created by this run goes when
// the chain does).
std::optional<StartError> build_chain(const Options& opt, Chain& chain);

// The chain's top becomes the active ports, its bus the active bus.
void install(const Chain& chain);

// The adapter's lines idle whatever ended the run (a signal may come while an
// operation has the upper lines up). No signal check: the run is ending.
void idle_lines(const Chain& chain);

// After the run: ports and bus back to none, the trace closed, the back end
// finished. Prints each problem on stderr; returns the exit status.
int finish_run(Chain& chain, const FormEnd& end);

// One line on stderr: "pagerprog: message".
void report(const std::string& message);

} // namespace pager
