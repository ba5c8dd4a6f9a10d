// The pager's configuration memory behind the simulated adapter: a 93C66
// Microwire serial EEPROM in x16 organisation (256 words, 8 address bits), as
// its data sheets describe it; or another part of its family in either
// organisation (hw::Geometry), for a pager whose memory was replaced.
//
// DI is sampled on each SK rise while CS is high. Zeros before the start bit
// are ignored; then come a two-bit opcode and the address field (8 bits on a
// 93C66 in x16; 6 to 11 on the others), shown here for the 93C66:
//   10 A7..A0          READ: DO drives a dummy 0, then bits 15..0 on the next
//                      rises, and goes on with the next word while clocked
//   01 A7..A0 D15..D0  WRITE (auto-erase)
//   11 A7..A0          ERASE (word to 0xFFFF)
//   00 11xxxxxx        EWEN      00 00xxxxxx  EWDS
//   00 10xxxxxx        ERAL      00 01xxxxxx  WRAL D15..D0
// In x8 organisation the cells are bytes (D7..D0). Address bits above the
// part's cells (the top bit on a 93C56 or 93C76) are ignored.
// WRITE, ERASE, ERAL and WRAL need the EWEN latch (clear at power-up) and
// start their self-timed cycle at the fall of CS. With CS high again DO shows
// 0 while the cycle runs and 1 once it is done; the part takes no instruction
// while busy. With CS low DO is released and the pull-up makes it read 1.
//
// Time is the bus's, in nanoseconds. The part checks its host against the AC
// limits of its class (hw/hardware.h) and counts every breach by kind; DO is
// not valid until tPD after the SK rise that drives it, nor the status until
// tSV after CS rises: a sample taken sooner reads the pull-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw/hardware.h"
#include "sim/sim_adapter.h"

namespace pager {

// The AC limits a host can breach, one counter each.
enum class Violation : std::uint8_t {
    sk_high,  // SK fell too soon after its rise
    sk_low,   // SK rose too soon after its fall
    sk_rate,  // SK rose too soon after the last rise (above fSK)
    cs_setup, // SK rose too soon after CS
    cs_low,   // CS rose too soon after its fall
    di_setup, // SK rose too soon after DI changed
    di_hold,  // DI changed too soon after the SK rise
    pd,       // DO sampled before tPD after the SK rise
    sv,       // the status sampled before tSV after the CS rise
    busy,     // a start bit sent while the write cycle runs: the instruction is lost
    kinds
};
constexpr int violation_kinds = int(Violation::kinds);
// The data sheet's name of the limit: "tSKH", "fSK", "tPD", ...
const char* violation_name(Violation v);

// The part a --sim-memory value names: "93c46" to "93c86", "-x8" after it
// for the x8 organisation; nothing for any other text.
std::optional<hw::Geometry> geometry_named(const std::string& name);
// Its name as the option takes it: "93c66", "93c56-x8".
std::string geometry_name(const hw::Geometry& g);

// Told of every breach as it happens (tests fail on it); none by default.
using ViolationObserver = void (*)(Violation, std::uint64_t at_ns);
void set_violation_observer(ViolationObserver observer);

// Where the words of the part are kept beyond the process (a memory file).
// When it fails, the part fails with it: it takes no more instructions and
// DO floats high, as a pager that has gone, so the operation reports an error.
class WordSink {
  public:
    virtual ~WordSink() = default;
    // At the start of each instruction: the keeping is still sound.
    virtual bool check() = 0;
    // The `length` bytes of the store from `offset` on have just taken
    // their new value (one cell).
    virtual bool stored(std::size_t offset, std::size_t length) = 0;
};

struct EepromFaults {
    bool never_ready = false;          // a write cycle never ends
    std::vector<unsigned> stuck_words; // these words keep their old content
};

class Eeprom93C66 final : public BusDevice {
  public:
    static constexpr std::size_t bytes = hw::bytes;
    static constexpr std::uint64_t default_write_cycle_us = 3000;

    // `store` holds the cells, geometry.bytes() of them: in x16 word n
    // little-endian at byte 2n, in x8 byte n at byte n; nullptr gives the
    // part a blank store of its own. Every completed write cycle lands in the
    // store at once, and is passed on to `sink` if there is one. `part` is
    // the AC class checked; nullptr checks nothing and makes DO valid at
    // once (for a clock that is not the bus's own).
    explicit Eeprom93C66(std::uint8_t* store = nullptr, EepromFaults faults = {},
                         std::uint64_t write_cycle_us = default_write_cycle_us,
                         const hw::Timing* part = &hw::fast,
                         hw::Geometry geometry = hw::pager_memory);
    ~Eeprom93C66() override;
    Eeprom93C66(const Eeprom93C66&) = delete;
    Eeprom93C66& operator=(const Eeprom93C66&) = delete;

    void drive(bool cs, bool sk, bool di, std::uint64_t now_ns) override;
    bool sample_do(std::uint64_t now_ns) override;
    // DO changes with time alone when tPD or tSV runs out or a cycle ends
    // under the status.
    std::uint64_t do_steady_until(std::uint64_t now_ns) override;
    DoLevel probe_do(std::uint64_t now_ns) override;

    const hw::Timing* part() const { return part_; }
    const hw::Geometry& geometry() const { return geometry_; }
    std::uint64_t violations(Violation v) const { return violations_[int(v)]; }
    std::uint64_t violations() const;
    // "tPD 256, tSV 12": the kinds seen, with their counts.
    std::string violation_summary() const;

    // Cell n: a word in x16, a byte in x8 (n wraps at the part's cells).
    std::uint16_t word(unsigned n) const;
    // Loads a cell directly, as a programmer in a socket would (no cycle).
    void load(unsigned n, std::uint16_t value);
    bool write_enabled() const { return ewen_; }
    bool busy() const { return busy_; }
    // Write cycles run to their end (stored or not, for a stuck word).
    std::uint64_t cycles_completed() const { return cycles_completed_; }
    void set_sink(WordSink* sink) { sink_ = sink; }
    // The sink failed: the part is gone.
    bool failed() const { return failed_; }

  private:
    enum class Phase : std::uint8_t { idle, status, command, data_in, read_out, complete };
    enum class Op : std::uint8_t { none, write, erase, eral, wral };

    void check_move(bool cs, bool sk, bool di, std::uint64_t now_ns);
    void rise(bool di, std::uint64_t now_ns);
    void cs_fall(std::uint64_t now_ns);
    void finish_cycle_if_due(std::uint64_t now_ns) {
        if (busy_ && now_ns >= cycle_end_) finish_cycle();
    }
    // A breach when less than `min` has passed since `since`.
    void check(Violation v, std::uint64_t since, std::uint32_t min, std::uint64_t now_ns) {
        if (now_ns - since < min) breach(v, now_ns);
    }
    void breach(Violation v, std::uint64_t now_ns);
    // Until when DO reads the pull-up whatever the part means to drive.
    std::uint64_t do_valid_from() const;
    bool driven_do() const; // DO as the part drives it once valid
    void finish_cycle();
    void store(unsigned n, std::uint16_t value);

    hw::Geometry geometry_;
    unsigned cell_mask_;         // the cells' addresses: the ignored top bits cleared
    std::uint32_t address_mask_; // the address field
    std::vector<std::uint8_t> own_;
    std::uint8_t* cells_;
    WordSink* sink_ = nullptr;
    bool failed_ = false;
    std::vector<bool> stuck_;
    bool never_ready_;
    std::uint64_t cycle_ns_;
    const hw::Timing* part_;
    std::uint32_t sk_period_ns_; // 1 / fSK, worked out once: every SK rise is checked against it
    std::array<std::uint64_t, violation_kinds> violations_{};

    bool cs_ = false, sk_ = false, di_ = false;
    // The last edges, for the AC checks. Far in the past at power-up.
    std::uint64_t cs_rise_ = 0, cs_fall_ = 0, sk_rise_ = 0, sk_fall_ = 0, di_change_ = 0;
    bool lost_ = false; // this selection's instruction came while busy
    Phase phase_ = Phase::idle;
    std::uint32_t shift_ = 0;
    int nbits_ = 0;
    Op op_ = Op::none;
    unsigned addr_ = 0;
    bool do_ = true;
    int read_bit_ = 0;

    bool ewen_ = false; // write-disabled at power-up
    bool busy_ = false;
    std::uint64_t cycle_end_ = 0;
    Op cycle_op_ = Op::none;
    unsigned cycle_addr_ = 0;
    std::uint16_t cycle_data_ = 0;
    std::uint64_t cycles_completed_ = 0;
};

} // namespace pager
