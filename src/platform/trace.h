// The bus trace of --trace=FILE.vcd: a port back end that passes every access
// to another one and records the adapter's lines as a Value Change Dump that
// sigrok and waveform viewers read. Wires: CS, SK, DI, DO, LOOP_OUT (data bit
// 1), LOOP_IN (status bit 4), the upper lines UPPER4 to UPPER7, and RD, which
// pulses high for 100 ns at every read of the status register (the moments
// the program sampled DO); timescale 100 ns. A line with nothing driving it
// is written as 1 (the pull-up).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/ports.h"

namespace pager {

// DO as a trace shows it: the level now and, when time alone will change
// it (tPD or tSV running out, a cycle ending), the time and the new level.
struct DoLevel {
    bool level = true;
    std::uint64_t change_at_ns = ~std::uint64_t(0); // none
    bool next = true;
};

class VcdTrace final : public PortIO {
  public:
    // Where the trace's time comes from.
    enum class Clock {
        wall, // hardware: wall-clock time since attach()
        bus,  // simulation: the back end's own clock (now_us)
    };
    struct Setup {
        // Data register of the adapter's port (0 while not known yet).
        std::function<std::uint16_t()> base;
        // DO as the memory drives it, without a port access (simulation), so
        // that DO is seen changing when tPD after the SK rise that drives it
        // runs out. Empty: DO as each status read found it.
        std::function<DoLevel()> probe_do;
        Clock clock = Clock::wall;
    };

    // The trace goes into a new file of its own, mode 0600 (it holds the whole
    // memory, password word included), next to `path`; close() renames it over
    // `path`, so nothing that exists is truncated, followed or re-moded while
    // the run goes on. Refused at once: a `path` that exists and is not a
    // regular file (a device, FIFO or folder, through any link), or that is
    // `avoid` (the memory file, by identity). nullptr and a one-line reason on failure.
    static std::unique_ptr<VcdTrace> open(const std::string& path, std::string& error,
                                          const FileId* avoid = nullptr);
    // Wraps the back end that does the accesses; writes the header.
    void attach(PortIO& inner, Setup setup);
    // For a back end without PC registers (a USB adapter), which records its
    // wires itself by its own clock: writes the header. Then lines() gives,
    // at each moment, the lines as the data register would show them and the
    // inputs (DO, the loopback's sense) as the status register would, as
    // found just before that moment; `sampled`: the adapter read its inputs
    // at that moment (an RD pulse, as a status read makes on the port).
    void attach_lines();
    void lines(std::uint64_t at_ns, std::uint8_t data, std::uint8_t status, bool sampled = false);

    // Without close(): the new file is removed (a failed start, say).
    ~VcdTrace() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint64_t now_us() override { return inner_->now_us(); }
    std::uint64_t now_ns() override { return inner_->now_ns(); }
    void hold_until_ns(std::uint64_t t) override { inner_->hold_until_ns(t); }
    void idle_ns(std::uint64_t ns) override { inner_->idle_ns(ns); }

    // Writes out what is buffered and puts the file in place at the path;
    // false (and the reason) when the trace is incomplete or could not be
    // put there: the new file is then removed and the path left as it was.
    bool close(std::string& error);
    // False once a write of the trace failed: from then on it records nothing.
    bool healthy() const { return write_errno_ == 0; }

  private:
    enum Wire { CS, SK, DI, DO, LOOP_OUT, LOOP_IN, UPPER4, UPPER5, UPPER6, UPPER7, RD, wires };

    VcdTrace(int fd, std::string path, std::string temp)
        : fd_(fd), path_(std::move(path)), temp_(std::move(temp)) {}
    void discard();
    std::uint64_t tick(); // now, in 100 ns steps
    void set(Wire w, bool level, std::uint64_t at);
    void emit(Wire w, bool level, std::uint64_t at);
    void data_lines(std::uint8_t value, std::uint64_t at);
    void header();
    void probe(std::uint64_t at); // DO from the simulated memory
    void flush();

    int fd_;
    std::string path_;
    std::string temp_; // the new file, until it is renamed over path_
    PortIO* inner_ = nullptr;
    bool lines_only_ = false; // attach_lines(): no back end to wrap
    Setup setup_;
    std::uint64_t wall_start_ns_ = 0;
    std::uint64_t stamped_ = 0; // time of the last "#t" written
    bool any_stamp_ = false;
    bool level_[wires] = {};
    // A change of DO the memory has ahead (tPD or tSV running out), written
    // once the trace reaches its time.
    bool do_pending_ = false;
    bool do_next_ = true;
    std::uint64_t do_at_ = 0;
    std::string buf_;
    int write_errno_ = 0;
};

} // namespace pager
