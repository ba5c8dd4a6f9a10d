// The engine of the USB adapters that bit-bang the pager's lines through a
// stream of their own (an FTDI chip's bit-bang bytes, a CH341A's UIO
// sub-commands): the link's moves become the stream, samples wait in it for
// the next exchange, the ready poll asks ahead, and each exchange's answers
// go where their samples were asked. A USB back end says only how its stream
// is made and how it goes over USB.
//
// Samples. A sample stands for the inputs (hw::status masks: DO, LOOP_IN) at
// its point of the stream. A sample the link queues answers a slot of the
// engine's batch at the next exchange; a read the link needs now (the ready
// poll's, the loopback's, the register view's) is an exchange of its own.
//
// The ready poll asks ahead. Its first exchange after a line change carries
// as many samples as the last poll of DO needed and a thirty-second more
// (the write cycles of one part take alike), one sample a poll gap apart;
// while the lines stay as they are, each further exchange asks twice as many
// (from `poll_double_from`, up to `poll_ahead_max`). So a word written costs
// one exchange once the first word has shown the part's cycle, and the
// samples asked beyond the cycle's end, which the stream runs through before
// its next move, cost the bus little time.
//
// The trace goes by the stream's clock: each exchange that went through is
// handed to the recorder, the back end saying when each move and sample was.
//
// A back end `A` derives from StreamBus<A> and implements:
//   put_lines(from, to)     the link's lines (hw::line masks) change from
//                           `from` to `to`: into the stream as its pins.
//   stream_clock_ns()       when the stream's lines last changed (the bus
//                           clock of link/bitbang.h).
//   stream_end_ns()         when the next move would take effect.
//   put_wait_until(t)       the next move takes effect no earlier than `t`.
//   put_sample()            a sample of the inputs here.
//   put_poll_gap()          the time between two samples of the ready poll.
//   stream_empty()          no move and no sample since the last exchange.
//   stream_samples()        the samples since the last exchange.
//   spill_due()             the stream has grown long enough to go out now.
//   transfer(inputs, rec)   the stream over USB: each sample's inputs in
//                           order, every one low once the adapter has gone;
//                           false when it failed (fault() then says why).
//                           What went through goes to `rec`, if set.
//   unsampled(input)        (optional) the level of an input the adapter
//                           has no wire for (nullopt: it has one).
//   exchanges(), fault()    the exchanges made, and why the adapter stopped
//                           answering (empty while it works).
//   poll_double_from, poll_ahead_max
//                           (constants) the poll's doubling and its most.
//
// A new adapter of this kind: a stream (pure, tested without USB) and a
// transport, its bus on StreamBus, its row (backend/backend.h); a frame
// engine (SPI, MPSSE) goes on link/frames.h instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hw/hardware.h"
#include "link/bitbang.h"
#include "platform/program_end.h"

namespace pager {

// Each move or sample of a stream on its own clock, from the session's start:
// the link's lines it drove (hw::line masks), the inputs found (hw::status
// masks) and whether the adapter sampled there (an RD mark). For the bus
// trace.
using StreamRecorder =
    std::function<void(std::uint64_t at_ns, std::uint8_t lines, std::uint8_t inputs, bool sampled)>;

// The samples a poll asks for first, after one that needed `needed`: a
// thirty-second more, and one, so that a cycle a sample longer still ends in
// it; one for a poll never run.
constexpr std::size_t poll_ahead(std::size_t needed, std::size_t most) {
    if (needed <= 1) return 1;
    return std::min(needed + needed / 32 + 1, most);
}

template <class A> class StreamBus : public BitBang<A> {
  public:
    explicit StreamBus(const hw::Timing& timing) : BitBang<A>(timing) {}

    // Bus time; samples asked ahead and not yet used lie in the link's
    // future.
    std::uint64_t now_us() override {
        if (ahead_used_) return ahead_at_[ahead_used_ - 1] / 1000;
        return a().stream_end_ns() / 1000;
    }
    // Of the exchanges, the ones that only carried on a poll (no line
    // changed).
    std::uint64_t poll_exchanges() const { return poll_exchanges_; }
    void set_recorder(StreamRecorder r) { recorder_ = std::move(r); }
    // What the stream still holds goes out now, into the trace: at the end
    // of a session, a stop's EWDS and idle lines reach the pager (and the
    // trace shows them) before the run ends.
    void send_rest() {
        if (!a().stream_empty()) exchange();
    }

  protected:
    // The stream sent and its answers given out. For the back end's own
    // moves at open and close too.
    void exchange() {
        std::vector<std::uint8_t> got;
        bool ok = false;
        {
            const EndSignalsDeferred whole; // a stop comes between exchanges
            ok = a().transfer(got, recorder_);
        }
        if (!ok) got.clear();
        for (std::size_t k = 0; k < dest_.size(); ++k) {
            const Dest& d = dest_[k];
            const std::uint8_t v = k < got.size() ? got[k] : 0;
            if (d.where & ahead_flag)
                ahead_[d.where & ~ahead_flag] = v & d.input;
            else if (d.where & now_flag)
                now_ = v;
            else
                this->answer(d.where, v & d.input);
        }
        dest_.clear();
    }
    // A line changes (or the session ends): the samples asked ahead and not
    // used are past; a poll of DO that ran leaves its length for the next.
    void forget_poll() {
        if (run_used_ && ahead_input_ == hw::status::DO) last_run_ = run_used_;
        ahead_.clear();
        ahead_at_.clear();
        ahead_used_ = run_used_ = 0;
    }
    // Samples queued and not yet sent are dropped (the session ends).
    void drop_samples() { dest_.clear(); }
    std::uint8_t driven() const { return lines_; }
    void set_driven(std::uint8_t lines) { lines_ = lines; }

    // The default: every input has its wire.
    std::optional<bool> unsampled(std::uint8_t) const { return std::nullopt; }

    // The primitives of link/bitbang.h.
    std::uint8_t read_lines() { return lines_; }
    void write_lines(std::uint8_t lines) {
        forget_poll();
        a().put_lines(lines_, lines);
        lines_ = lines;
        spill();
    }
    std::uint64_t clock_ns() { return a().stream_clock_ns(); }
    void wait_until_ns(std::uint64_t t) {
        if (t <= a().stream_end_ns()) return;
        forget_poll();
        a().put_wait_until(t);
        spill();
    }
    void defer_sample(std::size_t slot, std::uint8_t input) {
        if (const std::optional<bool> level = a().unsampled(input)) {
            this->answer(slot, *level);
            return;
        }
        forget_poll();
        a().put_sample();
        dest_.push_back({slot, input});
    }
    void flush() {
        if (a().stream_samples()) exchange();
    }
    std::uint8_t read_inputs(std::uint8_t which) {
        if (which == hw::status::DO || which == hw::status::LOOP_IN) return poll(which) ? which : 0;
        forget_poll();
        a().put_sample();
        dest_.push_back({now_flag, which});
        now_ = 0;
        exchange();
        return now_;
    }

  private:
    friend class BitBang<A>;
    A& a() { return static_cast<A&>(*this); }

    void spill() {
        if (a().spill_due()) exchange();
    }

    // `input` now, from the samples asked ahead while the lines stay.
    bool poll(std::uint8_t input) {
        const bool going_on = a().stream_empty() && ahead_input_ == input && !ahead_.empty();
        if (going_on && ahead_used_ < ahead_.size()) {
            ++run_used_;
            return ahead_[ahead_used_++];
        }
        std::size_t n = 1;
        if (going_on) // the guess was short: twice as far
            n = std::min(std::max(A::poll_double_from, 2 * ahead_.size()), A::poll_ahead_max);
        else if (input == hw::status::DO) // the start of a poll like the last
            n = poll_ahead(last_run_, A::poll_ahead_max);
        if (!going_on) forget_poll();
        ahead_.assign(n, false);
        ahead_at_.assign(n, 0);
        ahead_used_ = 0;
        ahead_input_ = input;
        for (std::size_t k = 0; k < n; ++k) {
            if (k) a().put_poll_gap();
            ahead_at_[k] = a().stream_end_ns();
            a().put_sample();
            dest_.push_back({ahead_flag | k, input});
        }
        const std::uint64_t before = a().exchanges();
        exchange();
        if (going_on) poll_exchanges_ += a().exchanges() - before;
        ahead_used_ = 1;
        ++run_used_;
        return ahead_[0];
    }

    // Where each pending sample's answer goes: a slot of the engine's batch,
    // (with `ahead_flag`) a place in the poll's run, or (with `now_flag`) the
    // read made at once; and the inputs it reads.
    static constexpr std::size_t ahead_flag = std::size_t(1) << 63;
    static constexpr std::size_t now_flag = std::size_t(1) << 62;
    struct Dest {
        std::size_t where;
        std::uint8_t input;
    };
    std::vector<Dest> dest_;
    std::uint8_t now_ = 0;
    std::uint8_t lines_ = 0;              // the link's lines as driven (hw::line masks)
    std::vector<bool> ahead_;             // samples asked ahead, in stream order
    std::vector<std::uint64_t> ahead_at_; // and each one's time on the stream's clock
    std::size_t ahead_used_ = 0;
    std::uint8_t ahead_input_ = hw::status::DO;
    std::size_t run_used_ = 0; // samples the poll going on has used
    std::size_t last_run_ = 0; // and the last poll of DO
    std::uint64_t poll_exchanges_ = 0;
    StreamRecorder recorder_;
};

} // namespace pager
