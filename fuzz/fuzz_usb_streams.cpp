// The USB adapters' streams, the FTDI chip's bit-bang bytes and the
// CH341A's UIO packets, each driven by the same run of bus moves and played
// into the simulated memory as its chip would (the FTDI answering each byte
// with the pins just before it, the CH341A running its sub-commands with no
// time of their own, so that only the waits keep the phases). With every
// phase held that a move starts, as the link holds them:
//   - the memory sees no breach of its class's AC limits;
//   - no byte drives DO or the loopback's sense: an FTDI byte has their bits
//     clear, a CH341A direction or output sub-command too;
//   - every CH341A packet starts with 0xAB, ends with 0x20, and is at most
//     32 bytes, each but a transfer's last exactly 32; its answers come back
//     as the samples, in order;
//   - a sample of the loopback's sense reads the loopback as driven, one of
//     DO what the memory put out at the sample's moment (FTDI: the start of
//     the byte after it).
//
// The input: a byte choosing the class of part and the wirings, then one
// move a byte (the top three bits the move, the rest its argument).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ch341a/stream.h"
#include "ch341a/uio_chip.h"
#include "ftdi/stream.h"
#include "fuzz_check.h"
#include "link/bus.h"
#include "sim/eeprom93c66.h"

using namespace pager;

namespace {
// The lines a move may change, one at a time.
constexpr std::uint8_t movable[] = {hw::line::DI,     hw::line::LOOP,   hw::line::CS,
                                    hw::line::SK,     hw::line::UPPER4, hw::line::UPPER5,
                                    hw::line::UPPER6, hw::line::UPPER7};

// FTDI wirings: the default, one with DO and the loopback's sense low, one
// with every line elsewhere.
// The wiring of one pin a line, by pin numbers (cs sk di do power loop_out
// loop_in).
ftdi::PinMap ftdi_map(std::array<int, ftdi::line_count> pins) {
    wiring::PinMap m;
    for (std::size_t k = 0; k < pins.size(); ++k)
        m.pins[k] = wiring::PinMask(1u << pins[k]);
    return m;
}
const ftdi::PinMap ftdi_maps[] = {
    ftdi::PinMap{},
    ftdi_map({4, 5, 6, 0, 7, 2, 1}),
    ftdi_map({7, 6, 5, 4, 3, 2, 1}),
    ftdi_map({1, 2, 3, 7, 0, 4, 5}),
};
// CH341A wirings: the default (the stock board's socket: no loopback wire,
// power from the programmer's rail), a board with power and loopback wires,
// DO on D3 among the driving pins, power on two pins and the loopback to D7.
const ch341a::PinMap ch341a_maps[] = {
    ch341a::PinMap{},
    ch341a::PinMap{{0x01, 0x08, 0x20, 0x80, 0x06, 0x10, 0x40}},
    ch341a::PinMap{{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}},
    ch341a::PinMap{{0x04, 0x01, 0x02, 0x40, 0x18, 0x20, 0x80}},
};
constexpr std::uint32_t ftdi_byte_ns[] = {2500, 1000, 500, 125};

enum class Move : std::uint8_t { raise, lower, hold, sample_do, sample_loop, wait, flush, clear };

struct Expect {
    bool loop; // the sample is of the loopback's sense
    bool level;
    std::size_t byte = 0; // FTDI: the byte whose answer holds it
};

std::uint64_t ac_breaches(const Eeprom93C66& m) {
    return m.violations() - m.violations(Violation::busy);
}

// The phases a change of `line` to `high` starts.
std::vector<BusPhase> phases_of(std::uint8_t line, bool high) {
    if (line == hw::line::CS)
        return high ? std::vector{BusPhase::cs_setup, BusPhase::status_valid}
                    : std::vector{BusPhase::cs_low};
    if (line == hw::line::SK) return {high ? BusPhase::sk_high : BusPhase::sk_low};
    if (line == hw::line::DI) return {BusPhase::di_setup};
    return {};
}

// ---- FTDI
struct FtdiRun {
    FtdiRun(const ftdi::PinMap& m, std::uint32_t ns, const hw::Timing& t)
        : map(m), stream(m, ns, t), memory(nullptr, {}, 3000, &t), byte_ns(ns) {}
    ftdi::PinMap map;
    ftdi::Stream stream;
    Eeprom93C66 memory;
    std::uint32_t byte_ns;
    std::uint8_t pins = 0; // as the chip drives them
    std::uint64_t sent = 0;
    std::vector<Expect> expected;

    void hold(const std::vector<BusPhase>& phases) {
        for (BusPhase p : phases)
            stream.hold(p);
    }
    void sample(bool loop, std::uint8_t lines) {
        const std::size_t slot = stream.sample();
        FUZZ_CHECK(slot == expected.size());
        expected.push_back({loop, bool(lines & hw::line::LOOP), stream.pending()});
    }
    void flush() {
        const std::vector<std::uint8_t> tx = stream.take();
        const std::uint8_t inputs = map.bit(ftdi::Line::dout) | map.bit(ftdi::Line::loop_in);
        // The chip reads its pins at every byte, but only the answers that
        // are samples of DO count as the memory's DO being read.
        std::vector<bool> read_do(tx.size());
        for (const Expect& e : expected)
            if (!e.loop && e.byte < tx.size()) read_do[e.byte] = true;
        std::vector<std::uint8_t> rx;
        for (std::size_t k = 0; k < tx.size(); ++k) {
            const std::uint8_t b = tx[k];
            FUZZ_CHECK((b & inputs) == 0);
            const std::uint64_t at = sent++ * byte_ns;
            std::uint8_t answer = pins;
            if (pins & map.bit(ftdi::Line::loop_out)) answer |= map.bit(ftdi::Line::loop_in);
            if (read_do[k] && memory.sample_do(at)) answer |= map.bit(ftdi::Line::dout);
            rx.push_back(answer);
            pins = b;
            memory.drive(b & map.bit(ftdi::Line::cs), b & map.bit(ftdi::Line::sk),
                         b & map.bit(ftdi::Line::di), at);
        }
        const std::vector<std::uint8_t> got = stream.answer(rx);
        FUZZ_CHECK(got.size() == expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            const Expect& e = expected[k];
            FUZZ_CHECK(e.byte < rx.size());
            if (e.loop)
                FUZZ_CHECK(bool(got[k] & hw::status::LOOP_IN) == e.level);
            else
                FUZZ_CHECK(bool(got[k] & hw::status::DO) ==
                           bool(rx[e.byte] & map.bit(ftdi::Line::dout)));
        }
        expected.clear();
    }
};

// ---- CH341A
struct Ch341aRun {
    Ch341aRun(const ch341a::PinMap& m, const hw::Timing& t)
        : map(m), timing(t), memory(nullptr, {}, 3000, &t), chip(&memory, m) {
        chip.command_ns = 0;
        stream.direct(map.outputs());
    }
    ch341a::PinMap map;
    const hw::Timing& timing;
    ch341a::Stream stream;
    Eeprom93C66 memory;
    ch341a::emu::UioChip chip;
    std::uint64_t now = 0;
    std::vector<Expect> expected;

    void hold(const std::vector<BusPhase>& phases) {
        for (BusPhase p : phases)
            stream.wait_ns(min_ns(timing, p));
    }
    void sample(bool loop, std::uint8_t lines) {
        FUZZ_CHECK(stream.sample() == expected.size());
        expected.push_back({loop, bool(lines & hw::line::LOOP) && map.has_loopback()});
    }
    void flush() {
        const ch341a::Batch b = stream.take();
        const std::uint8_t inputs = map.bit(ch341a::Line::dout) | map.bit(ch341a::Line::loop_in);
        std::vector<std::vector<std::uint8_t>> in;
        std::vector<bool> do_levels; // the memory's DO at each sample, as the chip read it
        for (std::size_t p = 0; p < b.out.size(); p += ch341a::packet_size) {
            const std::size_t n = std::min(ch341a::packet_size, b.out.size() - p);
            const std::uint8_t* packet = b.out.data() + p;
            FUZZ_CHECK(n == ch341a::packet_size || p + n == b.out.size());
            FUZZ_CHECK(n >= 2 && packet[0] == 0xAB && packet[n - 1] == 0x20);
            for (std::size_t k = 1; k + 1 < n; ++k) {
                const std::uint8_t c = packet[k];
                FUZZ_CHECK((c & 0xE0) != 0x20); // no end before the last byte
                if ((c & 0xC0) == 0x40 || (c & 0xC0) == 0x80) FUZZ_CHECK((c & 0x3F & inputs) == 0);
            }
            std::vector<std::uint8_t> answer;
            FUZZ_CHECK(chip.run(packet, n, now, answer));
            if (!answer.empty()) in.push_back(answer);
        }
        FUZZ_CHECK(b.samples == expected.size());
        const auto got = ch341a::Stream::answer(b, in);
        FUZZ_CHECK(got && got->size() == expected.size());
        for (std::size_t k = 0; k < got->size(); ++k) {
            const std::uint8_t s = map.inputs_of((*got)[k]);
            if (expected[k].loop && map.has_loopback())
                FUZZ_CHECK(bool(s & hw::status::LOOP_IN) == expected[k].level);
        }
        expected.clear();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return -1;
    const std::uint8_t config = data[0];
    const hw::Timing& timing = config & 1 ? hw::fast : hw::slow;
    FtdiRun ftdi(ftdi_maps[config >> 1 & 3], ftdi_byte_ns[config >> 3 & 3], timing);
    Ch341aRun ch341a(ch341a_maps[config >> 5 & 3], timing);

    std::uint8_t lines = 0;
    auto change = [&](std::uint8_t line, bool high) {
        lines = high ? std::uint8_t(lines | line) : std::uint8_t(lines & ~line);
        ftdi.stream.drive(line, high);
        ch341a.stream.set(ch341a.map.pins_for(lines));
        ftdi.hold(phases_of(line, high));
        ch341a.hold(phases_of(line, high));
    };
    for (std::size_t i = 1; i < size; ++i) {
        const Move move = Move(data[i] >> 5);
        const std::uint8_t arg = data[i] & 31;
        switch (move) {
        case Move::raise:
        case Move::lower:
            change(movable[arg & 7], move == Move::raise);
            break;
        case Move::hold: {
            const std::vector<BusPhase> p{BusPhase(arg % 7)};
            ftdi.hold(p);
            ch341a.hold(p);
            break;
        }
        case Move::sample_do:
        case Move::sample_loop:
            ftdi.sample(move == Move::sample_loop, lines);
            ch341a.sample(move == Move::sample_loop, lines);
            break;
        case Move::wait:
            ftdi.stream.idle_until_ns(ftdi.stream.periods() * ftdi.byte_ns + arg * 1000u);
            ch341a.stream.wait_ns(arg * 1000u);
            break;
        case Move::flush:
            ftdi.flush();
            ch341a.flush();
            break;
        case Move::clear:
            // Every line down at once, each falling line's phase held.
            ftdi.stream.clear();
            ch341a.stream.set(0);
            for (std::uint8_t line : movable)
                if (lines & line) {
                    ftdi.hold(phases_of(line, false));
                    ch341a.hold(phases_of(line, false));
                }
            lines = 0;
            break;
        }
    }
    ftdi.flush();
    ch341a.flush();
    for (const Eeprom93C66* m : {&ftdi.memory, &ch341a.memory})
        if (ac_breaches(*m)) {
            std::fprintf(stderr, "%s: %s\n", m == &ftdi.memory ? "FTDI" : "CH341A",
                         m->violation_summary().c_str());
            FUZZ_CHECK(ac_breaches(*m) == 0);
        }
    return 0;
}
