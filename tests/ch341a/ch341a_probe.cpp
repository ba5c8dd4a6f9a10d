// Drives a CH341A programmer through the program's own transport
// (ch341a/usb.h) and stream (ch341a/stream.h), without the link: for the
// tests of the transport against the emulated chip.
//
//   ch341a_probe [--adapter=ch341a[:VID:PID]] [--pins=LIST] [--words=N] COMMAND
//     open        opens and claims the programmer; prints what it found
//     loopback    drives the loopback's output high then low and reads its
//                 sense each time, in one exchange
//     read A      word A in one exchange; prints "word A 0xWXYZ"
//     read-all    the 256 words, N (default 32) to an exchange; prints each
//                 as four hex digits on a line of its own
//     write A V   EWEN, WRITE of V to word A with 20 ms of ready poll asked
//                 ahead (a sample every 63 us), EWDS: one exchange; prints
//                 when the part was ready
// Exit status: 0 done, 1 a USB error (one line on stderr), 2 a bad command
// line, 3 a write cycle that never ended, 4 a loopback that does not answer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ch341a/microwire.h"
#include "ch341a/pins.h"
#include "ch341a/stream.h"
#include "ch341a/usb.h"

using namespace pager;
using namespace pager::ch341a;

namespace {
int bad(const std::string& why) {
    std::fprintf(stderr, "ch341a_probe: %s\n", why.c_str());
    return 2;
}

int usb_error(const std::string& why) {
    std::fprintf(stderr, "ch341a_probe: %s\n", why.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    Selector sel;
    PinMap pins;
    unsigned per_exchange = 32;
    std::vector<std::string> words;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        std::string error;
        if (a.rfind("--adapter=", 0) == 0) {
            auto s = parse_selector(a.substr(10), error);
            if (!s) return bad(error);
            sel = *s;
        } else if (a.rfind("--pins=", 0) == 0) {
            auto m = parse_pins(a.substr(7), error);
            if (!m) return bad(error);
            pins = *m;
        } else if (a.rfind("--words=", 0) == 0) {
            per_exchange = unsigned(std::strtoul(a.c_str() + 8, nullptr, 10));
            if (!per_exchange) return bad("--words needs a count of 1 or more");
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) return bad("no command (open, loopback, read A, read-all, write A V)");

    std::string error;
    auto usb = Usb::open(sel, error);
    if (!usb) return usb_error(error);
    const std::string& cmd = words[0];
    if (cmd == "open") {
        std::printf("opened %s, version 0x%04x\n", usb->description().c_str(), usb->version());
        return 0;
    }
    Stream s;
    emu::Microwire reader(s, pins, hw::slow);
    reader.start();
    std::vector<std::uint8_t> samples;
    if (cmd == "loopback") {
        s.set(pins.pins_for(hw::line::LOOP));
        s.wait_ns(min_ns(hw::slow, BusPhase::do_valid));
        const std::size_t high = s.sample();
        s.set(0);
        s.wait_ns(min_ns(hw::slow, BusPhase::do_valid));
        const std::size_t low = s.sample();
        if (!usb->exchange(s.take(), samples)) return usb_error(usb->fault());
        const bool answers = (pins.inputs_of(samples[high]) & hw::status::LOOP_IN) &&
                             !(pins.inputs_of(samples[low]) & hw::status::LOOP_IN);
        std::printf("loopback %s\n", answers ? "answers" : "does not answer");
        return answers ? 0 : 4;
    }
    if (cmd == "read" && words.size() == 2) {
        const unsigned address = unsigned(std::strtoul(words[1].c_str(), nullptr, 0));
        auto slots = reader.read(address);
        if (!usb->exchange(s.take(), samples)) return usb_error(usb->fault());
        std::printf("word %u 0x%04x\n", address, reader.word(samples, slots));
        return 0;
    }
    if (cmd == "write" && words.size() == 3) {
        const unsigned address = unsigned(std::strtoul(words[1].c_str(), nullptr, 0));
        const auto value = std::uint16_t(std::strtoul(words[2].c_str(), nullptr, 0));
        constexpr unsigned every_us = 63;
        reader.ewen();
        auto poll = reader.write(address, value, 20'000, every_us);
        reader.ewds(); // the poll ran longer than the slowest part's cycle
        if (!usb->exchange(s.take(), samples)) return usb_error(usb->fault());
        for (std::size_t k = 0; k < poll.size(); ++k)
            if (reader.high(samples, poll[k])) {
                std::printf("word %u written, ready after %zu us\n", address, k * every_us);
                return 0;
            }
        std::printf("word %u: the write cycle never ended\n", address);
        return 3;
    }
    if (cmd == "read-all") {
        for (unsigned first = 0; first < unsigned(hw::words); first += per_exchange) {
            std::vector<std::array<std::size_t, 16>> slots;
            for (unsigned a = first; a < first + per_exchange && a < unsigned(hw::words); ++a)
                slots.push_back(reader.read(a));
            if (!usb->exchange(s.take(), samples)) return usb_error(usb->fault());
            for (const auto& w : slots)
                std::printf("%04x\n", reader.word(samples, w));
        }
        std::fprintf(stderr, "%llu exchanges, %llu IN transfers\n",
                     static_cast<unsigned long long>(usb->exchanges()),
                     static_cast<unsigned long long>(usb->in_transfers()));
        return 0;
    }
    return bad("unknown command '" + cmd + "' (open, loopback, read A, read-all, write A V)");
}
