// The frame-level seam beside the line-level bus (link/bus.h): an adapter
// whose engine shifts whole selections (an SPI engine, an FT232H's MPSSE)
// and cannot move SK or sample DO one line move at a time. Its bus answers
// Bus::frames() with this, and the link gives it each Microwire instruction
// whole, framed as it frames them for the line moves; everything else (power,
// the loopback, CS for the ready state in probe) stays on the lines.
//
// A selection is: CS up, `width` bits of `bits` shifted in on SK rises
// (start bit first), then `reads` more clocks with DI low, DO taken after
// each: the first the bit the memory drives after the last one sent (a READ's
// dummy 0), then the word's bits (on through the next words: a sequential
// read); CS down. The engine holds every phase for the bus's class of part as
// link/bus.h says (SK no faster than fSK, DO taken no sooner than tPD after
// the rise that drives it, CS low between selections at least tCS); an
// engine that cannot clock slowly enough for the class refuses it at open.
//
// An engine implements:
//   queue(s)             the selection goes out no later than the next
//                        resolve() of the bus; returns the slot of its first
//                        read in the batch (Bus::sampled once resolved), the
//                        others following it. A selection without reads
//                        returns the slot it would have had.
//   write(s, reads, us)  the WRITE selection (the queued ones go first), its
//                        fall starting the write cycle, then CS up again and
//                        DO read until it shows the cycle's end (1), giving
//                        up only when both `reads` status reads and `us` of
//                        bus time have passed; CS low after. Says whether the
//                        cycle ended and whether the first status read was
//                        busy (a memory there: see the link's answer check).
//   sequential_words()   how many words a whole read may take from one READ
//                        (the memory's sequential read); 1: a READ each.
//   clock_text()         the engine's SK clock and the class it holds, for
//                        probe ("SK at 218.75 kHz, for --bus=slow").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pager {

struct Selection {
    std::uint32_t bits = 0;
    int width = 0;
    std::size_t reads = 0;
};

struct WriteCycle {
    bool ended = false;
    bool busy_at_first = false;
};

class FrameEngine {
  public:
    virtual ~FrameEngine() = default;
    virtual std::size_t queue(const Selection& s) = 0;
    virtual WriteCycle write(const Selection& s, int reads, std::uint64_t min_us) = 0;
    virtual std::size_t sequential_words() const { return 1; }
    virtual std::string clock_text() const = 0;
};

} // namespace pager
