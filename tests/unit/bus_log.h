// Test tools for the serial link: a recording of every port access, a bare
// register pair, and a small decoder that turns the recording back into the
// instructions the memory saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/ports.h"

namespace pager::test {

struct Access {
    bool write;
    std::uint16_t address;
    std::uint8_t value;
    std::uint64_t de_lays; // de_lay calls made before this access
};

// Passes every access and the clock on to `inner`; a tap overrides the
// accesses it watches.
class PortTap : public PortIO {
  public:
    explicit PortTap(PortIO& inner) : inner_(inner) {}
    std::uint8_t in(std::uint16_t address) override { return inner_.in(address); }
    void out(std::uint16_t address, std::uint8_t value) override { inner_.out(address, value); }
    std::uint64_t now_us() override { return inner_.now_us(); }
    std::uint64_t now_ns() override { return inner_.now_ns(); }
    void hold_until_ns(std::uint64_t t) override { inner_.hold_until_ns(t); }
    void idle_ns(std::uint64_t ns) override { inner_.idle_ns(ns); }

  protected:
    PortIO& inner_;
};

// Passes every access on to `inner` and records it.
class BusLog final : public PortTap {
  public:
    using PortTap::PortTap;
    std::uint8_t in(std::uint16_t address) override {
        std::uint8_t v = inner_.in(address);
        log.push_back({false, address, v, de_lay_calls});
        return v;
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        log.push_back({true, address, value, de_lay_calls});
        inner_.out(address, value);
    }

    std::size_t reads_of(std::uint16_t address) const {
        std::size_t n = 0;
        for (const Access& a : log)
            n += !a.write && a.address == address;
        return n;
    }

    std::vector<Access> log;
};

// A data register that reads back what was written and a status register
// that reads what the test put there; 1 us per access.
class RegisterPair final : public PortIO {
  public:
    std::uint8_t in(std::uint16_t address) override {
        ++clock;
        return address == base ? data : address == base + 1 ? status : 0xFF;
    }
    void out(std::uint16_t address, std::uint8_t value) override {
        ++clock;
        if (address == base) data = value;
    }
    std::uint64_t now_us() override { return clock; }

    std::uint16_t base = 0x378;
    std::uint8_t data = 0;
    std::uint8_t status = 0xA7; // DO high, nothing else of the link
    std::uint64_t clock = 0;
};

// The link's port registers on `p`, at the adapter's usual base.
inline void use_port(PortIO& p) {
    set_ports(&p);
    lptdata = 0x378;
    lptstat = 0x379;
}

// The link on a bare register pair, every access recorded.
class OnRegisters : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_link();
        use_port(log);
    }
    void TearDown() override { set_ports(nullptr); }
    RegisterPair regs;
    BusLog log{regs};
};

// The expected bus traffic, built from the moves: a data register value per
// write, `delay_mark` per de_lay, `status_mark` per status read.
struct Moves {
    static constexpr int delay_mark = -1, status_mark = -2;
    std::uint8_t reg;
    std::vector<int> events;
    void up(std::uint8_t m) { events.push_back(reg |= m); }
    void down(std::uint8_t m) { events.push_back(reg &= std::uint8_t(~m)); }
    void delay() { events.push_back(delay_mark); }
    void sample() { events.push_back(status_mark); }
    void start() {
        up(line::CS);
        down(line::SK);
        down(line::DI);
        up(line::DI);
        up(line::SK);
        down(line::SK);
    }
    void put(bool b) { b ? up(line::DI) : down(line::DI); }
    void pulse() {
        up(line::SK);
        delay();
        down(line::SK);
        delay();
    }
    void send(bool b) {
        put(b);
        pulse();
    }
    void bare(bool b) {
        put(b);
        up(line::SK);
        down(line::SK);
    }
    void field(std::uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            send(v >> i & 1);
    }
    void receive_word() {
        for (int i = 0; i < 16; ++i) {
            pulse();
            sample();
        }
    }
    // A READ of word `j` up to its last data bit; `dummy` for the status read
    // after A0, before the first data clock, that an AnswerCheck adds.
    // `sized` for the status reads after A7 to A1 that the first READ of an
    // AnswerCheck (and the one-word probe) adds as well.
    void read_head(unsigned j, bool dummy = false, bool sized = false) {
        start();
        delay();
        send(1);
        send(0);
        for (int i = 7; i >= 0; --i) {
            send(j >> i & 1);
            if (sized && i > 0) sample();
        }
        if (dummy) sample();
        receive_word();
    }
};

// The recording in the same terms. `de_lays` is the count of de_lay calls at
// the end; the recording began with the count at 0.
inline std::vector<int> events(const std::vector<Access>& log, std::uint16_t data_port,
                               std::uint64_t de_lays) {
    std::vector<int> got;
    std::uint64_t seen = 0;
    for (const Access& a : log) {
        for (; seen < a.de_lays; ++seen)
            got.push_back(Moves::delay_mark);
        if (a.write && a.address == data_port) got.push_back(a.value);
        if (!a.write && a.address == data_port + 1) got.push_back(Moves::status_mark);
    }
    for (; seen < de_lays; ++seen)
        got.push_back(Moves::delay_mark);
    return got;
}

// The recording's events against the moves', one by one; a fatal failure at
// the first that differs.
inline void expect_events(const std::vector<int>& got, const std::vector<int>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "event " << i << " (-1 de_lay, -2 status read)";
}

// One selection of the memory: DI at each SK rise from a CS rise to the next
// CS fall, and DO as each status read in between found it.
struct Frame {
    std::vector<bool> di;
    std::vector<bool> dout;
    bool closed = false;
    std::uint32_t bits(std::size_t from, std::size_t n) const {
        std::uint32_t v = 0;
        for (std::size_t i = from; i < from + n && i < di.size(); ++i)
            v = v << 1 | di[i];
        return v;
    }
};

struct Decoded {
    std::vector<Frame> frames;
    std::vector<std::string> faults; // breaches of the bus discipline
};

// `data` is the data register's content before the first access.
inline Decoded decode(const std::vector<Access>& log, std::uint16_t data_port, std::uint8_t data) {
    Decoded d;
    bool cs = data & line::CS;
    if (cs) d.frames.push_back({}); // a selection already under way
    bool have_read = false;         // the data register was read just before
    std::uint8_t read_value = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Access& a = log[i];
        if (!a.write && a.address == data_port) {
            have_read = true;
            read_value = a.value;
            continue;
        }
        if (!a.write && a.address == data_port + 1) {
            if (cs && !d.frames.empty()) d.frames.back().dout.push_back(a.value & status::DO);
            have_read = false;
            continue;
        }
        if (!a.write || a.address != data_port) continue;
        std::string at = " at access " + std::to_string(i);
        if (!have_read)
            d.faults.push_back("write without reading the register first" + at);
        else if (__builtin_popcount(unsigned(a.value ^ read_value)) > 1)
            d.faults.push_back("write changing more than one line" + at);
        have_read = false;
        std::uint8_t v = a.value;
        bool sk_was = data & line::SK, sk = v & line::SK;
        if (sk_was && sk && ((v ^ data) & line::DI))
            d.faults.push_back("DI changed while SK high" + at);
        if (!cs && (v & line::CS)) d.frames.push_back({});
        if (cs && !(v & line::CS)) d.frames.back().closed = true;
        cs = v & line::CS;
        if (cs && sk && !sk_was) d.frames.back().di.push_back(v & line::DI);
        data = v;
    }
    return d;
}

// What the memory was told, one entry per frame.
struct Instruction {
    std::string name; // READ, WRITE, EWEN, EWDS, ERASE, ERAL, WRAL, POLL, ?
    unsigned address = 0;
    std::uint32_t data = 0; // WRITE/WRAL: sent; READ: the 16 DO samples
    std::size_t status_reads = 0;
};

inline std::vector<Instruction> instructions(const Decoded& d) {
    std::vector<Instruction> out;
    for (const Frame& f : d.frames) {
        Instruction in;
        in.status_reads = f.dout.size();
        if (f.di.empty()) {
            in.name = "POLL";
        } else if (f.di.size() < 11 || !f.di[0]) {
            in.name = "?";
        } else {
            unsigned op = f.bits(1, 2);
            in.address = f.bits(3, 8);
            if (op == 2) {
                in.name = "READ";
                for (std::size_t k = 0; k < f.dout.size() && k < 16; ++k)
                    in.data = in.data << 1 | f.dout[k];
            } else if (op == 1) {
                in.name = "WRITE";
                in.data = f.bits(11, 16);
            } else if (op == 3) {
                in.name = "ERASE";
            } else {
                static const char* const sub[] = {"EWDS", "WRAL", "ERAL", "EWEN"};
                in.name = sub[in.address >> 6];
                if (in.name == "WRAL") in.data = f.bits(11, 16);
            }
        }
        out.push_back(in);
    }
    return out;
}

} // namespace pager::test
