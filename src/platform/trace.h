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

#include "platform/ports.h"
#include "sim/sim_adapter.h"

namespace pager {

class VcdTrace final : public PortIO {
  public:
    struct Setup {
        // Data register of the adapter's port (0 while not known yet).
        std::function<std::uint16_t()> base;
        // Simulation: time is the back end's clock, and this gives DO as the
        // memory drives it, without a port access, so that DO is seen
        // changing when tPD after the SK rise that drives it runs out.
        // Empty on hardware: wall-clock time and DO as each status read found it.
        std::function<DoLevel()> probe_do;
    };

    // Creates or truncates the file with mode 0600 (the trace holds the whole
    // memory, password word included); nullptr and a one-line reason on failure.
    static std::unique_ptr<VcdTrace> open(const std::string& path, std::string& error);
    // Wraps the back end that does the accesses; writes the header.
    void attach(PortIO& inner, Setup setup);

    ~VcdTrace() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint64_t now_us() override { return inner_->now_us(); }
    std::uint64_t now_ns() override { return inner_->now_ns(); }
    void hold_until_ns(std::uint64_t t) override { inner_->hold_until_ns(t); }
    void idle_ns(std::uint64_t ns) override { inner_->idle_ns(ns); }

    // Writes out what is buffered and closes the file; false (and the reason)
    // when the file could not take it all.
    bool close(std::string& error);

  private:
    enum Wire { CS, SK, DI, DO, LOOP_OUT, LOOP_IN, UPPER4, UPPER5, UPPER6, UPPER7, RD, wires };

    VcdTrace(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    std::uint64_t tick(); // now, in 100 ns steps
    void set(Wire w, bool level, std::uint64_t at);
    void emit(Wire w, bool level, std::uint64_t at);
    void data_lines(std::uint8_t value, std::uint64_t at);
    void probe(std::uint64_t at); // DO from the simulated memory
    void flush();

    int fd_;
    std::string path_;
    PortIO* inner_ = nullptr;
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
