// The bit-bang stream of an FTDI chip in synchronous bit-bang mode: each byte
// written sets the eight pins for one period of the bit-bang clock, and the
// chip answers every byte with the pins as they were just before that byte
// took effect. Line changes of the link become bytes; a sample of an input is
// the answer to the byte that follows the moment it stands for, so a sample
// right after a line change reads the pins after one full period.
//
// Pure: no USB here. The bus (ftdi/bus.h) sends what take() gives and hands
// the answers to answer().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ftdi/pins.h"
#include "hw/hardware.h"
#include "link/bus.h"

namespace pager::ftdi {

class Stream {
  public:
    // `byte_ns`: one period of the bit-bang clock. Holds are counted in
    // periods of `timing`'s minimum durations.
    Stream(const PinMap& pins, std::uint32_t byte_ns, const hw::Timing& timing);

    // Lines by hw::line masks (DI, LOOP, CS, SK, the four upper lines, which
    // all feed the one power pin: it is high while any of them is).
    void drive(std::uint8_t mask, bool high);
    void clear(); // every output low
    // Every line as `lines` gives it (hw::line masks).
    void set(std::uint8_t lines);
    // At least the phase's minimum duration passes before the next change.
    void hold(BusPhase phase);
    // The next byte takes effect no earlier than `t` ns from the start.
    void idle_until_ns(std::uint64_t t);
    // When the pins last changed, in ns from the start.
    std::uint64_t changed_at_ns() const { return (periods_ - quiet_) * byte_ns_; }
    // One more period with the pins as they are.
    void idle() { push(); }

    // The inputs at this point of the stream: its slot among the samples
    // not yet answered (0, 1, ... since the last take()).
    std::size_t sample();
    bool has_bytes() const { return !tx_.empty(); }
    std::size_t pending() const { return tx_.size(); }
    std::size_t samples() const { return positions_.size(); }
    // The bytes of the last take() at whose start the chip sampled, in order.
    const std::vector<std::size_t>& sampled_bytes() const { return answered_; }

    // The bytes to send, including the one a trailing sample needs for its
    // answer; the stream starts over empty.
    std::vector<std::uint8_t> take();
    // The chip's answers to the bytes take() gave, one per byte: the inputs
    // each sample found (hw::status masks: DO, LOOP_IN), in slot order.
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& rx) const;

    std::uint8_t pins() const { return out_; }
    std::uint8_t lines() const { return lines_; } // the link's lines as driven
    std::uint32_t byte_ns() const { return byte_ns_; }
    std::uint64_t periods() const { return periods_; } // bytes made, all told
    const PinMap& map() const { return map_; }
    const wiring::PinMasks& masks() const { return masks_; } // map().pins

  private:
    void push();
    void update();

    PinMap map_;
    wiring::PinMasks masks_; // worked out once: update() runs at every change
    std::uint32_t byte_ns_;
    hw::Timing timing_;
    std::uint8_t out_ = 0;    // the pins as driven
    std::uint8_t lines_ = 0;  // the link's lines (hw::line masks)
    std::uint32_t quiet_ = 0; // periods since the last change
    std::vector<std::uint8_t> tx_;
    std::vector<std::size_t> positions_; // each sample's answer index
    std::vector<std::size_t> answered_;  // of the last take()
    std::uint64_t periods_ = 0;
};

} // namespace pager::ftdi
