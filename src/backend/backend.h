// An adapter kind as one row (`BackEnd`): the options it owns and the
// settings they fill, what --adapter=NAME it answers to, its open function
// (which fills the `Chain` a run drives: port back end -> optional bus trace
// -> bus), its trace hookup and its end-of-run checks. The rows are listed
// once, in the composition root; nothing below it names a back end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/option_row.h"
#include "hw/hardware.h"
#include "link/bus.h"
#include "platform/ports.h"
#include "platform/problem.h"
#include "platform/trace.h"

namespace pager {

// What a back end's options set; each back end has its own kind.
struct BackEndSettings {
    virtual ~BackEndSettings() = default;
};

// One option a back end owns. `apply` parses its value into the back end's
// settings: "" or the one line refusing it, before any port or USB.
struct BackEndOption {
    OptionText text;
    std::string (*apply)(BackEndSettings& settings, const OptionValue& value);
};

// One programmer the default search found: how the lines name it, and the
// text after "--adapter=" that picks it.
struct SearchHit {
    std::string name;    // "CH341A 1a86:5512 at /dev/bus/usb/001/002"
    std::string adapter; // "ch341a"
};

// What one adapter kind's search found, and what it looked for.
struct SearchResult {
    std::vector<SearchHit> hits;
    // For the line when nothing is found: "a CH341A programmer (1a86:5512)".
    // Empty: it looked for nothing (no ids named).
    std::string looked_for;
    // Adapters seen but not counted, and why: one line each, with the fix.
    std::vector<std::string> notes;
    // What kept it from looking (USB not reachable): one line each.
    std::vector<std::string> problems;
};

// A back end reached by --adapter=NAME[...] (a USB adapter), and its --pins.
struct AdapterRow {
    const char* name; // NAME
    const char* form; // "--adapter=NAME[...]" in full, for the error naming the known ones
    // The text after "--adapter=" (NAME first): "" or the line refusing it.
    std::string (*select)(BackEndSettings& settings, const std::string& text) = nullptr;
    // The text after "--pins=": "" or the line refusing it.
    std::string (*pins)(BackEndSettings& settings, const std::string& text) = nullptr;
    // --adapter's and --pins' lines in the usage and in --help.
    std::span<const OptionText> help = {};
    // The default search, when no option and no configuration names an
    // adapter: the programmers of this kind plugged in that count, each with
    // the --adapter text that picks it. `named`: the texts of this kind the
    // configuration file's `search = ...` adds (ids a chip counts by only
    // when named). nullptr: this kind is never searched for.
    SearchResult (*search)(std::span<const std::string> named) = nullptr;
};

// A file of the back end's own that the commands must keep apart from
// theirs (-o, --trace, --log).
struct BackEndFile {
    std::string option; // "--simulate": how the errors name it
    std::string path;
};

// The adapters a back end sees: one line each ("parallel port
// /dev/parport0 at 0x378: ...", "FTDI FT232R 0403:6001 serial A12345 at
// ..."), and what kept it from looking further (USB not reachable).
struct AdapterList {
    std::vector<std::string> adapters;
    std::vector<std::string> problems;
};

class ParallelPortBus;
class Chain;

// What a back end is opened for: the class of part the bus holds its phases
// to (--bus), and the pager of a batch (1-based; 0 outside a batch).
struct OpenFor {
    const hw::Timing* bus = &hw::slow;
    unsigned pager = 0;
};

// A back end's row, written with its fields named (designated initialisers):
// name, chosen_by, defaults, chosen and open are needed; every other hook may
// be left out, nullptr meaning nothing to do.
struct BackEnd {
    const char* name;
    // The option that chooses it ("--simulate", "--adapter"), for
    // "options A and B exclude each other".
    const char* chosen_by;
    std::span<const BackEndOption> options = {};
    const AdapterRow* adapter = nullptr; // nullptr: not reached by --adapter
    // Its settings at their defaults.
    std::unique_ptr<BackEndSettings> (*defaults)() = nullptr;
    // Its options chose it. The back end none chose is the default one.
    bool (*chosen)(const BackEndSettings& settings) = nullptr;
    // After the whole line, it chosen or not: "" or the line refusing its
    // options (one that needs the back end chosen, say). nullptr: nothing to
    // check.
    std::string (*check)(const BackEndSettings& settings) = nullptr;
    // For a command: "" or the line refusing the settings for a batch of
    // `batch` pagers (0: no batch). nullptr: nothing to check.
    std::string (*check_batch)(const BackEndSettings& settings, unsigned batch) = nullptr;
    // Its own files the commands keep apart from theirs. nullptr: none.
    std::vector<BackEndFile> (*files)(const BackEndSettings& settings) = nullptr;
    // The files of a batch's pagers `first` to `first + count - 1`, one
    // each, kept apart from the commands' files too. nullptr: none.
    std::vector<BackEndFile> (*pager_files)(const BackEndSettings& settings, unsigned first,
                                            unsigned count) = nullptr;
    // Opens it into `chain`: before the screen starts, so each problem is one
    // line; on a failure what it made goes with the chain.
    std::optional<Problem> (*open)(const BackEndSettings& settings, const OpenFor& what,
                                   Chain& chain) = nullptr;
    // The adapters of this kind the machine shows, without opening any.
    // nullptr: none to list (the simulated one).
    AdapterList (*list)() = nullptr;
    // What its list looks for, as "no adapter seen" names it ("parallel
    // port", "CH341A"; a kind reached by --adapter is named as on USB).
    const char* listed_as = nullptr;
    // The option of its own that a configuration file's "adapter = VALUE"
    // becomes when VALUE names no adapter row ("--port": a parallel port).
    // nullptr: none.
    const char* configured_by = nullptr;
};

// How the run ended, for the back end's last word.
struct RunEnd {
    int status = 0;
    bool adapter_found = false;
    std::string message; // a line for stderr, or empty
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
    std::vector<std::uint16_t> probe_bases{hw::standard_bases.begin(), hw::standard_bases.end()};
    // What a trace follows: the adapter's data register, DO as the memory
    // drives it (simulation only), and where its time comes from.
    std::function<std::uint16_t()> trace_base;
    std::function<DoLevel()> probe_do;
    VcdTrace::Clock trace_clock = VcdTrace::Clock::wall;
    VcdTrace* trace = nullptr;
    // A file the trace must never land on (the simulated memory's).
    std::optional<FileId> trace_avoids;
    // For an adapter that records its wires itself (by its own clock), in
    // place of the trace wrapping `port`.
    std::function<void(VcdTrace& trace)> trace_itself;
    // The parallel-port adapter's bus on `port`, holding its phases for the
    // class of part --bus names; made when the back end brings no bus.
    ParallelPortBus* port_bus = nullptr;
    // A start that never reached the screen undoes these (a memory file
    // this run created goes again).
    std::vector<std::function<void()>> undo_unstarted;
    // After the run, the screen gone, before the trace is closed: what the
    // back end found wrong with the run, on stderr; may raise the exit status.
    std::vector<std::function<void(int& status)>> checks;
    // After the run, the screen gone: the back end lets go of what it holds,
    // says what went wrong on stderr and may raise the exit status.
    std::function<void(const RunEnd& end, int& status)> finish;
    // The adapter as the commands name it ("simulated at 0x378, memory file
    // m.bin", "parallel port /dev/parport0 at 0x378"), once detection has
    // found it; empty: not known.
    std::function<std::string()> describe;
    // A wiring without the loopback wire: what stood in for it at open
    // (probe says it in place of the loopback's "ok"); empty: the loopback.
    std::string loopback_stand_in;
    // Set once the screen is up: from then on a memory file this run created
    // stays, whatever happens.
    bool started = false;

  private:
    std::vector<std::shared_ptr<void>> parts_;
};

// The back end, then the bus trace to `trace` if one is asked for, into
// `chain`. On a failure nothing is left behind.
std::optional<Problem> build_chain(const BackEnd& back_end, const BackEndSettings& settings,
                                   const OpenFor& what, const std::optional<std::string>& trace,
                                   Chain& chain);

// The chain's top becomes the active ports, its bus the active bus.
void install(const Chain& chain);

// The adapter's lines idle whatever ended the run (a signal may come while an
// operation has the upper lines up). No signal check: the run is ending.
void idle_lines(const Chain& chain);

// After the run: ports and bus back to none, the trace closed, the back end
// finished. Prints each problem on stderr; returns the exit status.
int finish_run(Chain& chain, const RunEnd& end);

// A class of part by its name on the command line (fast, slow), or nullptr.
const hw::Timing* timing_class(const std::string& name);

// One line on stderr: "pagerprog: message".
void report(const std::string& message);

} // namespace pager
