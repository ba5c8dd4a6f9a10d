#include "ch347/bus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>

#include "platform/hex.h"

namespace pager::ch347 {

namespace {
const char* sample_name(Sample s) {
    return s == Sample::rise ? "rise" : "fall";
}

std::string khz(std::uint32_t hz) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f kHz", hz / 1000.0);
    return t;
}
} // namespace

Ch347Bus::Ch347Bus(std::unique_ptr<Usb> usb, const hw::Timing& timing, const Clock& clock)
    : BitBangBus(timing), usb_(std::move(usb)), clock_(clock),
      half_ns_((1'000'000'000ull / clock.hz + 1) / 2) {}

std::unique_ptr<Ch347Bus> Ch347Bus::open(const Selector& sel, const hw::Timing& timing,
                                         std::string& error, std::string& notice) {
    std::unique_ptr<Usb> usb = Usb::open(sel, error);
    if (!usb) return nullptr;
    const std::string who = "the " + usb->description();
    const auto clock = clock_for(timing, usb->firmware());
    if (!clock) {
        error = too_fast_line(who, usb->firmware());
        return nullptr;
    }
    std::unique_ptr<Ch347Bus> bus(new Ch347Bus(std::move(usb), timing, *clock));
    Usb& u = *bus->usb_;
    std::vector<Answer> got;
    std::vector<std::uint8_t> out;
    if (clock->slow_base) {
        // Whether E1 answers is the firmware's: an answer is taken, none waited for long.
        put_base_clock(out);
        (void)u.exchange(out, cmd::base_clock, 1, got, 0, chain_try_ms);
        out.clear();
    }
    put_config(out, *clock);
    if (!u.exchange(out, cmd::config, 1, got) || got.front().data.empty() ||
        got.front().data[0] != 0) {
        error = u.fault().empty() ? who + " did not take its SPI settings (C0 answered " +
                                        (got.empty() || got.front().data.empty()
                                             ? std::string("nothing")
                                             : std::to_string(got.front().data[0])) +
                                        "); plug it in again"
                                  : u.fault();
        return nullptr;
    }
    if (sel.chain == Choice::automatic) {
        // Two commands in one transfer: two answers if the chip runs both.
        out.clear();
        put_info(out);
        put_info(out);
        bus->chain_ = u.exchange(out, cmd::info, 2, got, 0, chain_try_ms);
    } else {
        bus->chain_ = sel.chain == Choice::yes;
    }
    if (!u.fault().empty()) {
        error = u.fault();
        return nullptr;
    }
    if (!bus->check_answers(sel, error, notice)) return nullptr;
    bus->reset();
    return bus;
}

// DO released with CS low, then a READ of word 0 shifted as for a read at
// the rise: the dummy 0 at its place, after the released (high) DO of the
// address, is an engine that reads at the rise; one bit sooner, one that
// reads later in the period.
bool Ch347Bus::check_answers(const Selector& sel, std::string& error, std::string& notice) {
    put_cs(false);
    const std::size_t released = queue(hw::status::DO);
    const Selection r{1u << 10 | 0b10u << 8, 3 + hw::address_bits, 1 + hw::word_bits};
    const Shift sh = shift_of(r.bits, r.width, r.reads, Sample::rise);
    const std::size_t all = sh.mosi.size() * 8;
    put_cs(true);
    const std::size_t at = put_shift(sh.mosi, 0, all);
    put_cs(false);
    send();
    batch_done();
    if (!fault().empty()) {
        error = fault();
        return false;
    }
    const std::string who = "the " + description();
    if (!sampled(released)) {
        error = "DO reads low with CS low on " + who +
                " (held low or shorted): check the 93xx adapter plate and the pager's wiring";
        return false;
    }
    const std::size_t d = sh.first_read;
    auto dummy_at = [&](std::size_t k) { return sampled(at + k - 1) && !sampled(at + k); };
    const bool rise = dummy_at(d), fall = dummy_at(d - 1);
    if (sel.sample ? (*sel.sample == Sample::rise ? !rise : !fall) : !rise && !fall) {
        error = "no memory answers on " + who + " (no dummy 0 after a READ's address" +
                (sel.sample && (rise || fall)
                     ? std::string(", but it comes where sample=") + (rise ? "rise" : "fall") +
                           " puts it: leave sample= out"
                     : std::string()) +
                "): seat the pager's memory on the 93xx adapter plate in the 25xx socket as the "
                "README shows";
        return false;
    }
    sample_ = sel.sample ? *sel.sample : rise ? Sample::rise : Sample::fall;
    notice = who + ", firmware " + hex4(usb_->firmware().version) + ": SK " + khz(clock_.hz) +
             ", MISO read at the " + sample_name(sample_) + ", " +
             (chain_ ? "commands chained in a transfer" : "one command a transfer") +
             "; the pager's memory answered a READ (the plate has no loopback wire)";
    return true;
}

std::string Ch347Bus::clock_text() const {
    return "its SPI engine runs SK at " + khz(clock_.hz) + ", for --bus=" + timing().name;
}

Ch347Bus::~Ch347Bus() {
    if (!usb_ || !fault().empty()) return;
    put_cs(false);
    send();
}

void Ch347Bus::put_cs(bool up) {
    if (cs_ == up) return;
    cs_ = up;
    const std::size_t before = out_.size();
    ch347::put_cs(out_, up);
    cmds_.push_back({out_.size() - before, npos});
    trace_.push_back({clock_ns_, npos, up});
}

std::size_t Ch347Bus::put_shift(std::vector<std::uint8_t> mosi, std::size_t first,
                                std::size_t reads) {
    std::size_t slot = 0;
    for (std::size_t k = 0; k < reads; ++k) {
        const std::size_t s = new_slot();
        if (k == 0) slot = s;
    }
    const std::size_t index = pending_.size();
    Pending p{slot, first, reads, std::move(mosi), clock_ns_};
    for (std::size_t at = 0; at < p.mosi.size(); at += max_data) {
        const std::size_t n = std::min(max_data, p.mosi.size() - at);
        put_transfer(out_, p.mosi.data() + at, n);
        cmds_.push_back({header + n, index});
    }
    clock_ns_ += p.mosi.size() * 16 * half_ns_;
    trace_.push_back({p.start_ns, index, cs_});
    pending_.push_back(std::move(p));
    return slot;
}

bool Ch347Bus::send(std::vector<std::uint8_t>* last) {
    std::vector<std::vector<std::uint8_t>> in(pending_.size());
    std::vector<Answer> got;
    bool ok = fault().empty();
    // The commands in transfers: all that fit a packet together when they
    // chain, else each alone; each transfer's C2s answered in order.
    std::size_t at = 0;
    for (std::size_t k = 0; k < cmds_.size() && ok;) {
        std::size_t end = k + 1, bytes = cmds_[k].bytes;
        while (chain_ && end < cmds_.size() && bytes + cmds_[end].bytes <= packet_size)
            bytes += cmds_[end++].bytes;
        std::size_t answers = 0;
        std::uint64_t spi_ns = 0;
        for (std::size_t j = k; j < end; ++j)
            if (cmds_[j].pending != npos) {
                ++answers;
                spi_ns += (cmds_[j].bytes - header) * 16 * half_ns_;
            }
        ok =
            usb_->exchange(std::span(out_).subspan(at, bytes), cmd::transfer, answers, got, spi_ns);
        for (std::size_t j = k, a = 0; ok && j < end; ++j)
            if (cmds_[j].pending != npos) {
                const std::vector<std::uint8_t>& d = got[a++].data;
                in[cmds_[j].pending].insert(in[cmds_[j].pending].end(), d.begin(), d.end());
            }
        at += bytes;
        k = end;
    }
    for (std::size_t p = 0; p < pending_.size(); ++p) {
        const Pending& q = pending_[p];
        // A pulled chip answers nothing: every bit reads low.
        if (in[p].size() != q.mosi.size()) in[p].assign(q.mosi.size(), 0);
        for (std::size_t k = 0; k < q.reads; ++k)
            answer(q.slot + k, bit_at(in[p], q.first + k));
    }
    if (recorder_) {
        for (const TraceStep& t : trace_)
            if (t.pending == npos) {
                // DO is released with CS low (the open saw it read high).
                if (!t.cs) shown_do_ = hw::status::DO;
                recorder_(t.at_ns, std::uint8_t(t.cs ? hw::line::CS : 0), shown_do_, false);
            } else
                record(pending_[t.pending], in[t.pending]);
    }
    if (last && !pending_.empty()) *last = std::move(in.back());
    out_.clear();
    cmds_.clear();
    pending_.clear();
    trace_.clear();
    return ok && fault().empty();
}

// Each bit on the SPI clock: DI put at the fall, SK's rise half a period
// later, DO as the memory drove it from that rise.
void Ch347Bus::record(const Pending& p, const std::vector<std::uint8_t>& in) {
    const std::size_t bits = p.mosi.size() * 8;
    const std::size_t ahead = sample_ == Sample::rise ? 1 : 0;
    const std::uint8_t cs = hw::line::CS;
    // Before the first rise: the level the engine read there, at the rise.
    if (ahead && bits) shown_do_ = bit_at(in, 0) ? hw::status::DO : std::uint8_t(0);
    std::uint8_t& inputs = shown_do_;
    // The engine's read (RD) at each rise, or at each fall when it reads late.
    const bool at_rise = ahead != 0;
    for (std::size_t k = 0; k < bits; ++k) {
        const std::uint64_t t = p.start_ns + k * 2 * half_ns_;
        const std::uint8_t di = bit_at(p.mosi, k) ? hw::line::DI : 0;
        recorder_(t, std::uint8_t(cs | di), inputs, !at_rise && k > 0);
        recorder_(t + half_ns_, std::uint8_t(cs | di | hw::line::SK), inputs, at_rise);
        if (k + ahead < bits) inputs = bit_at(in, k + ahead) ? hw::status::DO : std::uint8_t(0);
    }
    recorder_(p.start_ns + bits * 2 * half_ns_, cs, inputs, !at_rise && bits > 0);
}

void Ch347Bus::raise(std::uint8_t mask) {
    lines_ |= mask;
    if (mask & hw::line::CS) put_cs(true);
}

void Ch347Bus::lower(std::uint8_t mask) {
    lines_ = std::uint8_t(lines_ & ~mask);
    if (mask & hw::line::CS) put_cs(false);
}

// Every line low, and CS down on the chip at once.
void Ch347Bus::clear() {
    lines_ = 0;
    put_cs(false);
    send();
}

bool Ch347Bus::sample_do() {
    const std::size_t slot = queue(hw::status::DO);
    resolve();
    return sampled(slot);
}

bool Ch347Bus::sample_loop() {
    return fault().empty() && (lines_ & hw::line::LOOP);
}

std::uint8_t Ch347Bus::inputs() {
    std::uint8_t s = sample_do() ? hw::status::DO : 0;
    if (sample_loop()) s |= hw::status::LOOP_IN;
    return s;
}

// DO: one byte clocked with DI low, its last bit; the loopback's sense
// follows its output (no wire).
std::size_t Ch347Bus::queue(std::uint8_t input) {
    if (input & hw::status::DO) return put_shift({0}, 7, 1);
    const std::size_t slot = new_slot();
    answer(slot, sample_loop());
    return slot;
}

void Ch347Bus::resolve() {
    send();
    batch_done();
}

std::size_t Ch347Bus::queue(const Selection& s) {
    const Shift sh = shift_of(s.bits, s.width, s.reads, sample_);
    put_cs(false); // a selection starts with CS rising
    put_cs(true);
    const std::size_t slot = put_shift(sh.mosi, sh.first_read, s.reads);
    put_cs(false);
    return slot;
}

WriteCycle Ch347Bus::write(const Selection& s, int reads, std::uint64_t min_us) {
    WriteCycle c;
    queue(s); // its fall starts the cycle
    const std::uint64_t start = clock_ns_;
    const auto sent = std::chrono::steady_clock::now();
    std::size_t used = 0;
    for (std::size_t n = poll_bytes_;; n = std::min(2 * n, max_data)) {
        if (used) ++poll_exchanges_;
        put_cs(true);
        put_shift(std::vector<std::uint8_t>(n, 0), 0, 0);
        put_cs(false);
        std::vector<std::uint8_t> in;
        if (!send(&in)) return c; // pulled: never ready
        // Chained, the poll runs right after the frame on the chip. Alone,
        // transfers come between: a first status read later than a short
        // cycle tells nothing of the memory, and counts as busy.
        const bool timely = chain_ || std::chrono::steady_clock::now() - sent < status_in_time;
        for (std::size_t k = 0; k < n * 8; ++k) {
            const bool ready = bit_at(in, k);
            if (used == 0 && k == 0) c.busy_at_first = !ready || !timely;
            if (ready) {
                const std::size_t bytes = used / 8 + k / 8 + 1;
                poll_bytes_ = poll_ahead(bytes, max_data);
                c.ended = true;
                return c;
            }
        }
        used += n * 8;
        if (used >= std::size_t(reads) && (clock_ns_ - start) / 1000 >= min_us) return c;
    }
}

} // namespace pager::ch347
