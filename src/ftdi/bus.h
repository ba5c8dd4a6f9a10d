// The pager's memory on an FTDI chip (FT232R, FT232H, FT2232H, FT4232H) in
// synchronous bit-bang mode, through libftdi1: the link's line changes become
// bytes of the bit-bang stream (ftdi/stream.h), and one USB exchange sends a
// run of them and reads the chip's answers. Samples are gathered so that an
// exchange carries at least a whole word: a whole read goes in groups of
// twelve words (the engine's batch, link/bitbang.h), each one exchange of
// about 750 bytes, a write's frame goes out with the first status sample
// after it. The ready
// poll asks ahead: the first exchange after the frame carries as many status
// samples as the last poll needed and an eighth more (write cycles of one
// part take alike), and while the lines stay as they are each further
// exchange twice as many, so a word written costs one exchange once the
// first word has shown the part's cycle, and a few at most.
//
// The bit-bang clock is set so that one byte lasts at least 2.5 us: every
// phase of the slow class of parts needs at most 2 us (SK high and low at
// 250 kHz, DO valid after the rise), and the quarter more covers the chip's
// clock tolerance. The holds are the bit-bang engine's (link/bitbang.h) on
// the stream's clock: a hold longer than a byte adds bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "ftdi/pins.h"
#include "ftdi/stream.h"
#include "hw/hardware.h"
#include "link/bitbang.h"

struct ftdi_context;

namespace pager::ftdi {

// One period of the bit-bang clock, in ns.
inline constexpr std::uint32_t byte_ns = 2500;
// The rate libftdi is given: in bit-bang mode it programs four times this
// (25000 baud, divisor 120 of the 3 MHz base; 480 of the H chips' 12 MHz),
// and the chip clocks its pins at up to 16 times the programmed rate: 400000
// bytes a second at most.
inline constexpr int bitbang_rate = 6250;
// The ready poll asks ahead this many samples at most in one exchange (20 ms,
// longer than the slowest part's cycle).
inline constexpr std::size_t poll_ahead_max = 8192;
// A run of line changes without a sample goes out once it is this long; an
// exchange carries this many bytes at most (its sizing: ftdi/bus.cpp).
inline constexpr std::size_t exchange_max = 16384;

// Every FTDI chip on USB, one line each: its name, ids, serial, node and the
// option that probes it (or why it cannot be used); `problem`: the line
// saying USB cannot be listed. Opens none for longer than reading its serial.
std::vector<std::string> list_adapters(std::string& problem);
// The default search: the chips of the ids in `named` (an FTDI chip may be a
// serial cable of something else, so it counts only when named), each with
// the --adapter text that picks it; every other FTDI chip seen is a note
// naming how to count it.
SearchResult search_adapters(std::span<const Selector> named);

class FtdiBus final : public BitBang<FtdiBus> {
  public:
    // Opens and claims the chip, puts it in synchronous bit-bang mode with the
    // pin map's directions, drives every line low and checks the loopback.
    // nullptr and a one-line error naming the problem and its fix.
    static std::unique_ptr<FtdiBus> open(const Selector& sel, const PinMap& pins,
                                         const hw::Timing& timing, std::string& error);
    ~FtdiBus() override; // lines low, bit-bang off, the chip released
    FtdiBus(const FtdiBus&) = delete;
    FtdiBus& operator=(const FtdiBus&) = delete;

    std::uint64_t now_us() override;

    // Why the adapter stopped answering (unplugged ...); empty while it works.
    // From then on every input reads low, as with a pulled adapter.
    const std::string& fault() const { return fault_; }
    // The chip as found: "FT232R 0403:6001 serial A1B2C3".
    const std::string& description() const { return description_; }
    std::uint64_t exchanges() const { return exchanges_; }
    // Of those, the ones that only carried on a poll (no line changed).
    std::uint64_t poll_exchanges() const { return poll_exchanges_; }

    // Each byte on the wire: its time from the start of the session, the
    // link's lines it drove (hw::line masks) and the inputs the chip found at
    // its start (hw::status masks). For the bus trace.
    using Recorder =
        std::function<void(std::uint64_t at_ns, std::uint8_t lines, std::uint8_t inputs)>;
    void set_recorder(Recorder r) { recorder_ = std::move(r); }

  private:
    FtdiBus(ftdi_context* ctx, const PinMap& pins, const hw::Timing& timing);

    // The engine's primitives on the bit-bang stream.
    friend class BitBang<FtdiBus>;
    std::uint8_t read_lines() { return stream_.lines(); }
    void write_lines(std::uint8_t lines);
    std::uint8_t read_inputs(std::uint8_t which);
    std::uint64_t clock_ns() { return stream_.changed_at_ns(); }
    void wait_until_ns(std::uint64_t t);
    void defer_sample(std::size_t slot, std::uint8_t input);
    void flush();

    // The lines' dance that shows the adapter wired: its loopback's output
    // high and low, its input following, in one exchange.
    bool check_loopback(const std::string& who, std::string& error);
    bool immediate(Line input);
    std::uint8_t both_inputs(); // DO and the loopback's sense in one exchange
    void spill();               // a long run of changes goes out before it grows further
    void exchange();
    bool transfer(std::vector<std::uint8_t>& tx, std::vector<std::uint8_t>& rx);
    // A line changes: the samples asked ahead and not used are past; a poll
    // that ran leaves its length for the next one's first guess.
    void forget_poll();
    void record(const std::vector<std::uint8_t>& tx, const std::vector<std::uint8_t>& rx);

    ftdi_context* ctx_;
    Stream stream_;
    std::string description_; // "FT232R 0403:6001 serial A1B2C3"
    std::string fault_;
    std::uint64_t exchanges_ = 0;
    std::uint64_t poll_exchanges_ = 0;
    std::uint64_t recorded_ = 0; // bytes handed to the recorder

    // Where each pending sample's answer goes: a slot of the engine's batch,
    // (with `ahead_flag`) a place in the poll's run, or (with `now_flag`) one
    // of the two inputs read at once.
    static constexpr std::size_t ahead_flag = std::size_t(1) << 63;
    static constexpr std::size_t now_flag = std::size_t(1) << 62;
    std::vector<std::size_t> dest_;
    std::array<bool, 2> now_{};
    std::vector<bool> ahead_; // status samples asked ahead, in wire order
    std::size_t ahead_used_ = 0;
    Line ahead_line_ = Line::dout;
    std::size_t run_used_ = 0; // samples the poll going on has used
    std::size_t last_run_ = 0; // and the last poll of DO
    Recorder recorder_;
};

} // namespace pager::ftdi
