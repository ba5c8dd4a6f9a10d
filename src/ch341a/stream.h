// The CH341A's I/O stream in its programmer mode (1a86:5512): line changes,
// waits and samples of the pins become bulk OUT packets of UIO sub-commands,
// and the chip's answers on bulk IN become the samples again, in order.
//
// One packet is at most 32 bytes (the endpoints' wMaxPacketSize): 0xAB, up to
// 30 sub-commands of one byte each, then 0x20 (end; the rest of a packet is
// ignored):
//   0x40 | dir    D0-D5 directions, a set bit drives (D6, D7 only read)
//   0x80 | bits   D0-D5 driven to `bits`
//   0x00          a sample of D7..D0: one byte on bulk IN
//   0xC0 | n      a wait of n microseconds, n <= 63
// The chip runs a packet's sub-commands as they come and answers its samples
// with one IN packet of their own once it reaches the end: at most 30 bytes,
// short of the 32 that would run on into the next packet's, so each packet
// that samples ends one IN transfer, and samples are never split or joined
// across packets. A bulk OUT transfer may carry many packets (each but the
// last a full 32 bytes, as the host splits the transfer there); the chip
// takes the next only once it has run the last.
//
// Time. The chip's own time for a sub-command is no promise of its vendor: it
// is measured at about 0.75 us an output sub-command (three in a row held a
// line 2.25 us), which `command_ns` models. Holds count only the waits, so
// that time is margin on top of every phase. A wait rounds up to whole
// microseconds (a 200 ns CS setup takes 1 us); a longer one is split into
// waits of 63 us. For the slow class of part that is: SK high 2 us (250 kHz
// and tPD 2 us before the DO sample), SK low 2 us, DI setup 1 us, CS low
// 1 us, CS setup 1 us, status valid 1 us: a clock pulse of five sub-commands
// (SK up, wait 2, sample, SK down, wait 2) lasts about 7.75 us, near 130 kHz.
// One packet costs its sub-commands (30 x 0.75 us, 22.5 us) and waits on the
// chip, plus about 30 us on full-speed USB for its 32 bytes with token and
// handshake (`packet_wire_ns`), and as much again for an answer.
//
// Pure: no USB here. The transport (ch341a/usb.h) sends a Batch's bytes and
// reads one IN transfer for each packet that samples; answer() turns those
// back into the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pager::ch341a {

namespace uio {
inline constexpr std::uint8_t stream = 0xAB;
inline constexpr std::uint8_t in = 0x00;
inline constexpr std::uint8_t dir = 0x40;
inline constexpr std::uint8_t out = 0x80;
inline constexpr std::uint8_t us = 0xC0;
inline constexpr std::uint8_t end = 0x20;
} // namespace uio

inline constexpr std::size_t packet_size = 32;
inline constexpr std::size_t commands_per_packet = packet_size - 2; // 30
// Every sub-command of a packet may sample: 30 bytes, one IN packet.
inline constexpr std::size_t samples_per_packet = commands_per_packet;
inline constexpr std::uint32_t wait_max_us = 63;
// The model of the chip's time (see above).
inline constexpr std::uint32_t command_ns = 750;
inline constexpr std::uint32_t packet_wire_ns = 30'000;

// What one exchange sends, and what it waits for.
struct Batch {
    std::vector<std::uint8_t> out;    // whole packets, each but the last 32 bytes
    std::vector<std::size_t> answers; // for each packet that samples, its count
    std::size_t samples = 0;
    std::uint64_t chip_ns = 0; // the chip's run of it, by the model (no USB)
    // Each line change and sample, on the chip's modelled clock from the
    // stream's start: for a trace.
    struct Step {
        std::uint64_t at_ns;
        std::uint8_t pins;   // D0-D5 as driven from then on
        bool sample = false; // a sample taken at that time (pins unchanged)
    };
    std::vector<Step> steps;
    std::size_t packets() const { return (out.size() + packet_size - 1) / packet_size; }
};

class Stream {
  public:
    // D0-D5's directions (a set bit drives).
    void direct(std::uint8_t outputs);
    // D0-D5 driven to `pins` (D6, D7 ignored); nothing when they already are.
    void set(std::uint8_t pins);
    // At least `ns` passes before the next sub-command: whole microseconds,
    // in waits of 63 us at most.
    void wait_ns(std::uint64_t ns);
    // Waits until the stream's clock (now_ns) reaches `at_ns`.
    void wait_until_ns(std::uint64_t at_ns);
    // A sample of D7..D0 here: its slot among the samples since take().
    std::size_t sample();

    // The time the waits alone guarantee, from the stream's start.
    std::uint64_t now_ns() const { return now_ns_; }
    // The time by the model of the chip (sub-commands' own time too).
    std::uint64_t chip_ns() const { return chip_ns_; }
    std::uint8_t pins() const { return pins_; }
    bool empty() const { return commands_ == 0; }
    std::size_t samples() const { return batch_.samples; }
    std::size_t packets() const { return batch_.packets(); }

    // The packets so far, closed; the stream goes on from there empty, with
    // the pins, directions and clocks as they are.
    Batch take();
    // The IN transfers answering `batch`, one per packet that samples, in
    // order: the sampled D7..D0 in slot order; nullopt when one holds more or
    // fewer bytes than its packet sampled (the chip lost its place).
    static std::optional<std::vector<std::uint8_t>>
    answer(const Batch& batch, const std::vector<std::vector<std::uint8_t>>& in);

  private:
    void push(std::uint8_t command, bool is_sample = false);
    void close();

    Batch batch_;
    bool open_ = false;           // a packet is started and not closed
    std::size_t in_packet_ = 0;   // its sub-commands
    std::size_t its_samples_ = 0; // and samples
    std::size_t commands_ = 0;    // sub-commands since take()
    std::uint8_t pins_ = 0;
    bool pins_known_ = false; // the chip's pins are as pins_ says
    std::uint64_t now_ns_ = 0, chip_ns_ = 0, start_chip_ns_ = 0;
};

} // namespace pager::ch341a
