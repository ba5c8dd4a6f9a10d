// The pager's memory on an FTDI chip (FT232R, FT232H, FT2232H, FT4232H) in
// synchronous bit-bang mode, through its transport (ftdi/usb.h: libftdi1 on
// Linux, FTDI's D2XX library on Windows): on the USB stream engine
// (backend/usb_stream.h), the link's line changes become bytes of the
// bit-bang stream (ftdi/stream.h), and one USB exchange sends a run of them
// and reads the chip's answers. A whole read goes in groups of twelve words
// (the engine's batch, link/bitbang.h), each one exchange of about 750 bytes;
// a write's frame goes out with its ready poll asked ahead, one sample a
// byte, so a word written costs one exchange once the first word has shown
// the part's cycle.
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
#include "backend/usb_stream.h"
#include "ftdi/pins.h"
#include "ftdi/stream.h"
#include "ftdi/usb.h"
#include "hw/hardware.h"

namespace pager::ftdi {

// The ready poll asks ahead this many samples at most in one exchange (20 ms,
// longer than the slowest part's cycle).
inline constexpr std::size_t poll_ahead_max = 8192;
// A run of line changes without a sample goes out once it is exchange_max
// (ftdi/usb.h) long.

class FtdiBus final : public StreamBus<FtdiBus> {
  public:
    // Opens and claims the chip, puts it in synchronous bit-bang mode with the
    // pin map's directions, drives every line low and checks the loopback.
    // nullptr and a one-line error naming the problem and its fix.
    static std::unique_ptr<FtdiBus> open(const Selector& sel, const PinMap& pins,
                                         const hw::Timing& timing, std::string& error);
    ~FtdiBus() override; // lines low, bit-bang off, the chip released
    FtdiBus(const FtdiBus&) = delete;
    FtdiBus& operator=(const FtdiBus&) = delete;

    // Why the adapter stopped answering (unplugged ...); empty while it works.
    // From then on every input reads low, as with a pulled adapter.
    const std::string& fault() const { return fault_; }
    // The chip as found: "FT232R 0403:6001 serial A1B2C3".
    const std::string& description() const { return usb_->description(); }
    std::uint64_t exchanges() const { return exchanges_; }

    // The ready poll's doubling and its most (20 ms, longer than the slowest
    // part's cycle), in samples of a byte each.
    static constexpr std::size_t poll_double_from = 256;
    static constexpr std::size_t poll_ahead_max = ftdi::poll_ahead_max;

  private:
    FtdiBus(std::unique_ptr<Usb> usb, const PinMap& pins, const hw::Timing& timing);

    // The stream engine's hooks (backend/usb_stream.h) on the bit-bang stream.
    friend class StreamBus<FtdiBus>;
    void put_lines(std::uint8_t, std::uint8_t to) { stream_.set(to); }
    std::uint64_t stream_clock_ns() const { return stream_.changed_at_ns(); }
    std::uint64_t stream_end_ns() const { return stream_.periods() * byte_ns; }
    void put_wait_until(std::uint64_t t) { stream_.idle_until_ns(t); }
    void put_sample() { stream_.sample(); }
    void put_poll_gap() { stream_.idle(); }
    bool stream_empty() const { return !stream_.has_bytes() && !stream_.samples(); }
    std::size_t stream_samples() const { return stream_.samples(); }
    bool spill_due() const { return stream_.pending() >= exchange_max; }
    bool transfer(std::vector<std::uint8_t>& inputs, const StreamRecorder& recorder);

    // The lines' dance that shows the adapter wired: its loopback's output
    // high and low, its input following, in one exchange.
    bool check_loopback(std::string& error);
    bool send(std::vector<std::uint8_t>& tx, std::vector<std::uint8_t>& rx);
    void record(const StreamRecorder& recorder, const std::vector<std::uint8_t>& tx,
                const std::vector<std::uint8_t>& rx);

    std::unique_ptr<Usb> usb_;
    Stream stream_;
    std::string fault_;
    std::uint64_t exchanges_ = 0;
    std::uint64_t recorded_ = 0; // bytes handed to the recorder
};

} // namespace pager::ftdi
