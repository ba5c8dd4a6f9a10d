// The pager's memory on a CH341A programmer in its I/O mode: the link's line
// changes become sub-commands of the UIO stream (ch341a/stream.h), its holds
// waits in that stream, and one USB exchange (ch341a/usb.h) sends a run of
// them and reads the chip's samples. Samples are gathered so that an exchange
// carries at least a whole word: a read's 16 bits resolve together, a write's
// frame goes out with its ready poll asked ahead (the USB stream engine,
// backend/usb_stream.h), so a word written costs one exchange once the first
// word has shown the part's cycle.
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
#include <optional>
#include <string>
#include <vector>

#include "backend/usb_stream.h"
#include "ch341a/pins.h"
#include "ch341a/stream.h"
#include "ch341a/usb.h"
#include "hw/hardware.h"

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

class Ch341aBus final : public StreamBus<Ch341aBus> {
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

    // Why the programmer stopped answering (pulled out ...); empty while it
    // works. From then on every input reads low, as from a pulled programmer.
    const std::string& fault() const { return usb_->fault(); }
    std::uint64_t exchanges() const { return usb_->exchanges(); }
    // The chip's modelled time of every exchange so far (no USB), in ns.
    std::uint64_t chip_ns() const { return stream_.chip_ns(); }
    const std::string& description() const { return usb_->description(); }

    static constexpr std::size_t poll_double_from = poll_ahead_min;
    static constexpr std::size_t poll_ahead_max = ch341a::poll_ahead_max;

  private:
    Ch341aBus(std::unique_ptr<Usb> usb, const PinMap& pins, const hw::Timing& timing);

    // The stream engine's hooks (backend/usb_stream.h) on the UIO stream.
    friend class StreamBus<Ch341aBus>;
    void put_lines(std::uint8_t from, std::uint8_t to);
    std::uint64_t stream_clock_ns() const { return stream_.now_ns(); }
    std::uint64_t stream_end_ns() const { return stream_.now_ns(); }
    void put_wait_until(std::uint64_t t) { stream_.wait_until_ns(t); }
    void put_sample() { stream_.sample(); }
    void put_poll_gap() { stream_.wait_ns(poll_every_ns); }
    bool stream_empty() const { return stream_.empty(); }
    std::size_t stream_samples() const { return stream_.samples(); }
    bool spill_due() const { return stream_.packets() >= spill_packets; }
    bool transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder);
    // Without the loopback wire its sense follows its output while the
    // programmer answers.
    std::optional<bool> unsampled(std::uint8_t input) const;

    bool check_loopback(std::string& error);
    bool check_memory(std::string& error);
    std::uint8_t inputs_of(std::uint8_t sample) const;
    void record(const StreamRecorder& recorder, const Batch& batch,
                const std::vector<std::uint8_t>& samples);

    std::unique_ptr<Usb> usb_;
    PinMap map_;
    Stream stream_;
    std::uint64_t cs_fell_at_ = 0;  // 1 + the stream's time of the last CS fall; 0: none
    std::uint8_t shown_inputs_ = 0; // the trace's inputs as last recorded
    std::uint8_t shown_pins_ = 0;   // and the pins
};

} // namespace pager::ch341a
