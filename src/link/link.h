// The serial link to the pager's memory over the adapter: the moves of the
// bus (each a call of the line-level bus, link/bus.h), the four instruction
// heads, and the whole-memory transfers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/program_end.h"

#include "hw/hardware.h"
#include "link/frames.h"

namespace pager {

extern std::uint16_t lptdata; // data register of the adapter's port
extern std::uint16_t lptstat; // its status register, lptdata + 1

// The adapter's lines (data register) and inputs (status register).
namespace line = hw::line;
namespace status = hw::status;

// Words read back after a whole-memory write, one per memory word.
extern std::array<std::uint32_t, hw::words> write_check;

// A mark of each instruction's pacing; returns at once. Counts its calls so
// that the pacing can be checked. The phases' minimum durations are held by
// the line-level bus (Bus::hold), beside these marks.
void de_lay(std::uint16_t inn);
extern std::uint64_t de_lay_calls;
void raise_line(std::uint8_t mask);
void lower_line(std::uint8_t mask);
void put_bit(bool b);
void clock_pulse();
void bare_clock_pulse();
bool sample_do();
void send_bit(bool b);
bool receive_bit();
void send_field(std::uint32_t v, int width);
std::uint32_t receive_word();
// The sixteen bits of a word clocked in with their samples queued, not
// resolved: the slot of the first in the bus's batch. Once the batch is
// resolved, word_at(slot) is the word.
std::size_t queue_word();
std::uint32_t word_at(std::size_t first);
void raise_upper_lines();
void lower_upper_lines();
void clear_port();
// The adapter still answers on its loopback (status bit 4 follows data bit 1);
// leaves data bit 1 low.
bool adapter_present();

// READ of `address` with `reads` bits of DO after it (its dummy 0, then the
// word's 16), and WRITE of `word` at `address`, as selections of a frame
// engine (link/frames.h).
Selection read_selection(std::uint32_t address, std::size_t reads);
Selection write_selection(std::uint32_t address, std::uint32_t word);

void ReadCommand();
void WriteCommand();
void wenp(); // EWEN
void wdsp(); // EWDS

// The ready poll after each WRITE gives up only when both limits are passed:
// this many status reads, and this much bus time (the slowest parts take up to
// 15 ms per write cycle, and a fast port makes the reads alone too short).
constexpr int ready_poll_reads = 10000;
constexpr std::uint64_t ready_poll_min_us = 20000;
static_assert(ready_poll_min_us * 1000 > hw::slow.write_cycle_ns + hw::slow.write_cycle_ns / 4,
              "the ready poll outlasts the slowest write cycle with room to spare");

// A whole-memory transfer under way. While one lives, the first end signal
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is held: the transfer lets the word in
// flight finish (a read, the group of words it batches), and at the next word
// boundary the stop sends EWDS after a write, brings every line to idle and ends the run with 128 +
// signal and one line naming the transfer and how far it got. A second signal ends the run at once.
// Every transfer of the pager's memory runs inside one, whoever calls it (the form or a command).
class TransferStop {
  public:
    enum Kind { writing, checking, reading };
    // `total`: the words the transfer moves (all of the memory, or the ones
    // a write changes).
    explicit TransferStop(Kind kind, unsigned total = hw::words);
    // `done` words are complete and CS is low: stops here when asked to.
    void at_word_boundary(unsigned done);
    // The words after `before` up to `done` became known together (a read's
    // group, answered by one resolve) and CS is low: each counts for the
    // progress, and a stop comes only after the last, as all are complete.
    void words_done(unsigned before, unsigned done);
    // EWDS has gone out already: a stop need not send it again.
    void write_disabled() { write_enabled_ = false; }

  private:
    [[noreturn]] void stop(unsigned done);
    SignalHold hold_;
    Kind kind_;
    unsigned total_;
    bool write_enabled_;
};
// The line the stop prints for a transfer of `kind` stopped after `done` of
// `total` words.
std::string stop_message(TransferStop::Kind kind, unsigned done, unsigned total = hw::words);

int eepwr(); // greeting and marker into the image, then all 256 words
// The chosen words of the image as they stand, with EWEN before and EWDS
// after; false when a word's write cycle never ended.
bool eepwr_words(const std::vector<std::uint32_t>& which);
// How a write of chosen words on a memory of unproven size ended.
struct WriteTold {
    enum End { written, not_ready, folded } end = written;
    std::uint32_t folded_at = 0; // the word that showed up at folded_at ^ 128
    bool restored = false;       // it reads back as held once put back
};
// eepwr_words on a memory whose size is unproven (eight address bits, words
// 0 and 128 equal), `held` what it held before. After the first word n whose
// new value differs from what word n ^ 128 holds by then, word n ^ 128 is
// read back: a part that ignores the eighth address bit (a 93C56) shows the
// word just written there. Then word n is written back as held, EWDS goes
// out, word n is read back, and the write ends `folded`.
WriteTold eepwr_words_told(const std::vector<std::uint32_t>& which,
                           const std::array<std::uint32_t, hw::words>& held);
// Called at every word boundary of a transfer with the words done so far
// (progress of the commands); empty in the form.
extern std::function<void(unsigned)> transfer_progress;
int checkwrite(); // all 256 words back into write_check
int eeprd();      // all 256 words into the image

// Whether a memory answered during the transfers of an AnswerCheck: a READ
// is answered by the dummy 0 the memory drives on DO after the last address
// bit, a WRITE by DO low (busy) at the first status read after CS rises.
// With no memory, or its CS not reached, DO floats high: every dummy bit
// reads 1 and every write is ready at once, where a blank memory answers and
// reads 0xFFFF.
struct BusAnswer {
    unsigned reads = 0;         // words read with their dummy bit sampled
    unsigned dummy_high = 0;    // of those, the ones whose dummy bit read 1
    unsigned writes = 0;        // words written with their first status noted
    unsigned ready_at_once = 0; // of those, the ones not busy at the first read
    // The first READ of the check told where the part's dummy 0 comes: after
    // address bit `dummy_bit` (8 on the pager's 93C66; 0 when none came).
    bool sized = false;
    int dummy_bit = 0;
    // Only the part told: no word's dummy bit sampled but the first READ's.
    bool part_only = false;
    // Every word checked showed a memory (true when none was checked). On a
    // part of another address field the eighth bit is no dummy bit: its
    // first READ's dummy 0 tells.
    bool answered() const {
        const bool other_field = sized && dummy_bit != 0 && dummy_bit != hw::address_bits;
        return (other_field || dummy_high == 0) && ready_at_once == 0;
    }
    void reset() {
        const bool only = part_only;
        *this = {};
        part_only = only;
    }
};

// Where the dummy 0 of a READ came, from DO sampled after each of its
// `field` address bits (1 before the part's last address bit: released) and
// from the word the sixteen data pulses brought (a part with a longer
// address field takes the first of them as its last address bits): after
// address bit 1 to 8, 9 to 11, or 0 when none came.
int dummy_position(const std::array<bool, hw::address_bits>& field, std::uint32_t word);

// While one lives, the whole-memory reads (eeprd, checkwrite) sample the dummy
// bit of each word, one status read more per word, queued with the word's
// sixteen so that a USB adapter needs no exchange more; the first READ also
// samples DO after each of its address bits (seven status reads more, once),
// which tells the part's address field (BusAnswer::dummy_bit). The writes
// (eepwr, eepwr_words) note their first status read, which costs nothing.
// Without one, every transfer moves exactly as the form's. Nested checks: the
// inner one counts, the outer one takes up again when it ends.
class AnswerCheck {
  public:
    // `part_only`: the first READ's samples alone (the form's F1 and F4:
    // eight status reads, once).
    explicit AnswerCheck(bool part_only = false);
    ~AnswerCheck();
    AnswerCheck(const AnswerCheck&) = delete;
    AnswerCheck& operator=(const AnswerCheck&) = delete;
    const BusAnswer& answer() const { return answer_; }
    void reset() { answer_.reset(); }

  private:
    BusAnswer answer_;
    BusAnswer* outer_;
};

// The line for a bus where no memory answered.
extern const char* const no_memory_line;

// One word read with its dummy bit checked, for a look at the memory alone;
// starts and ends with CS low, the other lines as eeprd leaves them. DO is
// also sampled before the READ, with CS low: a released DO reads 1, so a DO
// held low (shorted, or a part that drives it always) is not taken for the
// dummy 0; and after each address bit, which tells the part's address field.
// Counts in no AnswerCheck.
struct WordProbe {
    bool released_high = false; // DO read 1 with CS low
    bool dummy_low = false;     // the dummy bit (after the eighth address bit) read 0
    int dummy_bit = 0;          // where the dummy 0 came (dummy_position)
    std::uint16_t word = 0;
    bool answered() const { return released_high && dummy_bit != 0; }
};
WordProbe probe_word(std::uint32_t address);

void reset_link();

} // namespace pager
