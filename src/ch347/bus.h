// The pager's memory on a CH347's SPI engine with the 93xx adapter plate:
// a frame engine (link/frames.h). Each selection the link gives goes out as
// C1 (CS0 up), C2 (its bits padded in front with zeros to whole bytes; 507
// bytes a command at most) and C1 (CS0 down), and the bits shifted in answer
// its reads. A whole read takes 64 words from each READ (the memory's
// sequential read, its dummy 0 checked); a word written goes with its ready
// poll asked ahead: as many status bytes as the last word's cycle needed and
// a thirty-second more, as the USB stream engine sizes its poll
// (backend/usb_stream.h's poll_ahead), twice as many when short; each bit a
// status read. Commands share one transfer where the chip runs them so (chain);
// else each goes alone and its answer is read before the next.
//
// The line moves of the link outside its selections (power, the loopback,
// CS for probe's ready check) are kept as lines: CS goes to the chip as C1,
// a DO sample is one byte clocked with DI low (ignored by the memory before a
// start bit), its last bit; the board has no power or loopback wire, so the
// loopback's sense follows its output while the chip answers, and the open
// checks a memory answering a READ instead.
//
// The clock of the holds is the SPI clock's: every phase of the class is
// held by its half period (checked at open), and CS's moves by the chip's
// own time between commands. now_us() counts the SPI clocks shifted.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/usb_stream.h"
#include "ch347/protocol.h"
#include "ch347/usb.h"
#include "hw/hardware.h"
#include "link/bitbang.h"
#include "link/frames.h"

namespace pager::ch347 {

// Words a whole read takes from one READ.
inline constexpr std::size_t sequential_read_words = 64;
// The first word's ready poll asks this many status bytes (about 1.2 ms at
// 218.75 kHz); a poll that runs short asks twice as many next time, up to a
// command's most.
inline constexpr std::size_t poll_first_bytes = 32;
// Without chaining, the first status read after a WRITE shows the memory
// busy (the answer check) only if it came this soon after the frame went:
// within the shortest write cycle of a part.
inline constexpr std::chrono::microseconds status_in_time{500};

class Ch347Bus final : public BitBangBus, public FrameEngine {
  public:
    // Opens and claims the chip, sets its SPI engine for the class of part
    // (refusing a class it cannot clock slowly enough for), finds whether
    // commands chain and where the engine reads MISO (as `sel` leaves them
    // to the open), and checks that a memory answers a READ. nullptr and a
    // one-line error naming the problem and its fix; `notice` says what the
    // open found.
    static std::unique_ptr<Ch347Bus> open(const Selector& sel, const hw::Timing& timing,
                                          std::string& error, std::string& notice);
    ~Ch347Bus() override; // CS down, the chip released
    Ch347Bus(const Ch347Bus&) = delete;
    Ch347Bus& operator=(const Ch347Bus&) = delete;

    // The line-level bus.
    void raise(std::uint8_t mask) override;
    void lower(std::uint8_t mask) override;
    void clear() override;
    bool sample_do() override;
    bool sample_loop() override;
    std::size_t queue_do() override { return queue(hw::status::DO); }
    void resolve() override;
    std::size_t batch_samples() const override { return deferred_batch; }
    void hold(BusPhase) override {} // the SPI clock holds every phase
    std::uint64_t now_us() override { return clock_ns_ / 1000; }
    FrameEngine* frames() override { return this; }
    std::uint8_t lines() override { return lines_; }
    std::uint8_t inputs() override;
    std::size_t queue(std::uint8_t input) override;

    // The frame engine.
    std::size_t queue(const Selection& s) override;
    WriteCycle write(const Selection& s, int reads, std::uint64_t min_us) override;
    std::size_t sequential_words() const override { return sequential_read_words; }
    std::string clock_text() const override;

    const std::string& fault() const { return usb_->fault(); }
    const std::string& description() const { return usb_->description(); }
    std::uint64_t exchanges() const { return usb_->exchanges(); }
    std::uint64_t out_transfers() const { return usb_->out_transfers(); }
    // Of the exchanges, the ones that only carried a ready poll on.
    std::uint64_t poll_exchanges() const { return poll_exchanges_; }
    const Clock& clock() const { return clock_; }
    bool chained() const { return chain_; }
    Sample sample() const { return sample_; }

    // Each line change and DO on the SPI clock, and where the engine read
    // MISO (the RD mark), for the bus trace.
    void set_recorder(StreamRecorder r) { recorder_ = std::move(r); }

  private:
    Ch347Bus(std::unique_ptr<Usb> usb, const hw::Timing& timing, const Clock& clock);

    static constexpr std::size_t npos = std::size_t(-1);
    // What a pending C2's bits answer: `reads` slots from `slot`, from bit
    // `first` of the bytes shifted in (its chunks together).
    struct Pending {
        std::size_t slot = 0, first = 0, reads = 0;
        std::vector<std::uint8_t> mosi;
        std::uint64_t start_ns = 0; // on the SPI clock
    };
    // A command not yet sent: its bytes in out_, and its C2's pending entry
    // (npos: a C1, which has no answer).
    struct Command {
        std::size_t bytes, pending;
    };
    // For the trace: a CS move (pending npos) or a C2, in order.
    struct TraceStep {
        std::uint64_t at_ns;
        std::size_t pending;
        bool cs;
    };
    void put_cs(bool up);
    // A C2 of `mosi` (split at 507 bytes) with the reads it answers.
    std::size_t put_shift(std::vector<std::uint8_t> mosi, std::size_t first, std::size_t reads);
    // Sends what is pending; the answers of its C2s into their slots. The
    // bytes shifted in of the last C2 into `last` when asked.
    bool send(std::vector<std::uint8_t>* last = nullptr);
    bool check_answers(const Selector& sel, std::string& error, std::string& notice);
    void record(const Pending& p, const std::vector<std::uint8_t>& in);

    std::unique_ptr<Usb> usb_;
    Clock clock_;
    std::uint64_t half_ns_;
    Sample sample_ = Sample::rise;
    bool chain_ = false;
    std::uint8_t lines_ = 0;
    bool cs_ = false; // CS0 as the chip drives it
    std::uint64_t clock_ns_ = 0;
    std::vector<std::uint8_t> out_; // commands not yet sent
    std::vector<Command> cmds_;     // each of them
    std::vector<Pending> pending_;  // and their C2s, in order
    std::vector<TraceStep> trace_;
    std::size_t poll_bytes_ = poll_first_bytes;
    std::uint64_t poll_exchanges_ = 0;
    StreamRecorder recorder_;
    std::uint8_t shown_do_ = hw::status::DO; // the trace's DO as last recorded
};

} // namespace pager::ch347
