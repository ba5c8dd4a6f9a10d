// The pager's memory on a CH341A programmer in its I/O mode: the link's line
// changes become sub-commands of the UIO stream (ch341a/stream.h), its holds
// waits in that stream, and one USB exchange (ch341a/usb.h) sends a run of
// them and reads the chip's samples. Samples are gathered so that an exchange
// carries at least a whole word: a read's 16 bits resolve together, a write's
// frame goes out with the first status sample after it. The ready poll asks
// ahead, as the FTDI bus does: the first exchange after the frame carries as
// many status samples as the last poll needed and an eighth more (write
// cycles of one part take alike), and while the lines stay as they are each
// further exchange twice as many; so a word written costs one exchange once
// the first word has shown the part's cycle.
//
// The clock of the holds is the stream's: the waits alone, each a promise of
// the chip, with the sub-commands' own time (about 0.75 us each) as margin on
// top. A board without the loopback wire (loop=none) is checked at open by a
// READ the memory must answer (its dummy 0), and its loopback's sense then
// follows the loopback's output for the start-up detection, while the chip
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ch341a/pins.h"
#include "ch341a/stream.h"
#include "ch341a/usb.h"
#include "hw/hardware.h"
#include "link/bitbang.h"

namespace pager::ch341a {

// The ready poll samples DO every this long (a wait between two samples): a
// cycle's end is seen within 25 us (6 ms over 256 words), and a 3 ms cycle
// takes some 113 samples, 8 packets, each answered by an IN transfer of its
// own.
inline constexpr std::uint32_t poll_every_ns = 25'000;
// The poll asks ahead this many samples at most in one exchange (more than
// 20 ms, longer than the slowest part's cycle).
inline constexpr std::size_t poll_ahead_max = 1024;
// Doubling a poll that ran short starts from this many samples (about 1 ms).
inline constexpr std::size_t poll_ahead_min = 40;
// A run of sub-commands without a sample goes out once it is this many
// packets long.
inline constexpr std::size_t spill_packets = 256;
// With power on pins, a memory checked at open (loop=none) has this long to
// come up, as the operations wait.
inline constexpr unsigned power_up_ms = 2000;

class Ch341aBus final : public BitBang<Ch341aBus> {
  public:
    // Opens and claims the programmer, sets D0-D5's directions by the pin map,
    // drives every line low and checks the loopback (or, with loop=none, that
    // a memory answers a READ). nullptr and a one-line error naming the
    // problem and its fix. `notice`: a line to show although the open went
    // well (the board has no loopback: how it was found instead).
    static std::unique_ptr<Ch341aBus> open(const Selector& sel, const PinMap& pins,
                                           const hw::Timing& timing, std::string& error,
                                           std::string& notice);
    ~Ch341aBus() override; // lines low, the programmer released
    Ch341aBus(const Ch341aBus&) = delete;
    Ch341aBus& operator=(const Ch341aBus&) = delete;

    std::uint64_t now_us() override;

    // Why the programmer stopped answering (pulled out ...); empty while it
    // works. From then on every input reads low, as from a pulled programmer.
    const std::string& fault() const { return usb_->fault(); }
    std::uint64_t exchanges() const { return usb_->exchanges(); }
    // Of those, the ones that only carried on a poll (no line changed).
    std::uint64_t poll_exchanges() const { return poll_exchanges_; }
    // The chip's modelled time of every exchange so far (no USB), in ns.
    std::uint64_t chip_ns() const { return stream_.chip_ns(); }
    const std::string& description() const { return usb_->description(); }

    // Each line change and sample on the chip's modelled clock from the
    // session's start: the link's lines it drove (hw::line masks) and the
    // inputs the chip found (hw::status masks; DO shown from the SK rise
    // that drove it). For the bus trace.
    using Recorder =
        std::function<void(std::uint64_t at_ns, std::uint8_t lines, std::uint8_t inputs)>;
    void set_recorder(Recorder r) { recorder_ = std::move(r); }

  private:
    Ch341aBus(std::unique_ptr<Usb> usb, const PinMap& pins, const hw::Timing& timing);

    // The engine's primitives on the UIO stream.
    friend class BitBang<Ch341aBus>;
    std::uint8_t read_lines() { return lines_; }
    void write_lines(std::uint8_t lines);
    std::uint8_t read_inputs(std::uint8_t which);
    std::uint64_t clock_ns() { return stream_.now_ns(); }
    void wait_until_ns(std::uint64_t t);
    void defer_sample(std::size_t slot, std::uint8_t input);
    void flush();

    bool check_loopback(std::string& error);
    bool check_memory(std::string& error);
    bool poll_do();            // DO now, from the samples asked ahead
    std::uint8_t sample_now(); // one sample in an exchange of its own
    std::uint8_t inputs_of(std::uint8_t sample) const;
    void spill();
    void exchange();
    void forget_poll();
    void record(const Batch& batch, const std::vector<std::uint8_t>& samples);

    std::unique_ptr<Usb> usb_;
    PinMap map_;
    Stream stream_;
    std::uint8_t lines_ = 0;       // the link's lines as driven (hw::line masks)
    std::uint64_t cs_fell_at_ = 0; // 1 + the stream's time of the last CS fall; 0: none
    std::uint64_t poll_exchanges_ = 0;

    // Where each pending sample's answer goes: a slot of the engine's batch
    // and the input it reads, (with `ahead_flag`) a place in the poll's run,
    // or (with `now_flag`) the one sample read at once.
    static constexpr std::size_t ahead_flag = std::size_t(1) << 63;
    static constexpr std::size_t now_flag = std::size_t(1) << 62;
    struct Dest {
        std::size_t where;
        std::uint8_t input;
    };
    std::vector<Dest> dest_;
    std::uint8_t now_ = 0;
    std::vector<bool> ahead_;             // DO samples asked ahead, in stream order
    std::vector<std::uint64_t> ahead_at_; // and each one's time on the stream's clock
    std::size_t ahead_used_ = 0;
    std::size_t run_used_ = 0; // samples the poll going on has used
    std::size_t last_run_ = 0; // and the last poll
    Recorder recorder_;
    std::uint8_t shown_inputs_ = 0; // the trace's inputs as last recorded
    std::uint8_t shown_pins_ = 0;   // and the pins
};

} // namespace pager::ch341a
