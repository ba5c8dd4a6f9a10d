#include "app/probe.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/compose.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/layout.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/part.h"
#include "platform/hex.h"
#include "platform/parse.h"
#include "platform/ports.h"

namespace pager {

namespace {

constexpr unsigned power_up_ms = 2000;
// Status reads timed for the access time: enough to even out a scheduler's
// hiccup on a real port, few enough for a USB adapter's exchanges.
constexpr unsigned timed_reads = 64;

void say(Run& r, const std::string& what, const std::string& text) {
    r.progress.clear();
    std::fprintf(r.out, "%s: %s\n", what.c_str(), printable(text).c_str());
    r.flush_out();
}

// The kinds the back ends list, as none of them was seen: "no parallel
// port, no FTDI chip, CH341A or CH347 on USB".
std::string kinds_listed() {
    std::vector<std::string> local, usb;
    for (const BackEnd* b : back_ends)
        if (b->list && b->listed_as) (b->adapter ? usb : local).push_back(b->listed_as);
    std::string out;
    for (const std::string& k : local)
        out += (out.empty() ? "no " : ", no ") + k;
    for (std::size_t i = 0; i < usb.size(); ++i)
        out += (i == 0                ? (out.empty() ? "no " : ", no ")
                : i + 1 == usb.size() ? " or "
                                      : ", ") +
               usb[i];
    return usb.empty() ? out : out + " on USB";
}

// Without adapter options: each back end's adapters, as the machine shows
// them; none opened.
ExitStatus list_adapters(Run& r) {
    unsigned seen = 0;
    for (const BackEnd* b : back_ends) {
        if (!b->list) continue;
        const AdapterList found = b->list();
        for (const std::string& l : found.adapters) {
            std::fprintf(r.out, "%s\n", printable(l).c_str());
            ++seen;
        }
        for (const std::string& l : found.problems)
            r.say(l);
    }
    if (!seen)
        std::fprintf(r.out,
                     "no adapter seen: %s; plug the adapter in, or try pagerprog probe "
                     "--simulate\n",
                     kinds_listed().c_str());
    r.flush_out();
    return seen ? ExitStatus::ok : ExitStatus::device;
}

// One word's address part of the memory, read alone.
std::uint16_t word_at(std::uint32_t n) {
    return probe_word(n).word;
}

// DO with CS high: ready (high) or busy in a write cycle (low).
bool ready_now() {
    raise_line(line::CS);
    bus().hold(BusPhase::status_valid);
    const bool ready = bus().sample_do();
    lower_line(line::CS);
    bus().hold(BusPhase::cs_low);
    return ready;
}

// The time of one status read, in nanoseconds: by the bus's clock on a
// port (simulated time on the simulated one), by the wall clock on USB,
// where the bus's clock counts only the bit-bang periods of an exchange.
std::uint64_t access_ns(bool usb) {
    Bus& b = bus();
    const auto wall = std::chrono::steady_clock::now();
    const std::uint64_t start = b.now_us();
    for (unsigned n = 0; n < timed_reads; ++n)
        (void)b.sample_do();
    if (!usb) return (b.now_us() - start) * 1000 / timed_reads;
    const auto spent = std::chrono::steady_clock::now() - wall;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) /
           timed_reads;
}

// `frames`: an engine that clocks SK itself, whose clock holds the class.
std::string timing_line(std::uint64_t ns, bool usb, const FrameEngine* frames) {
    char t[32];
    if (ns >= 10000)
        std::snprintf(t, sizeof t, "%llu us", static_cast<unsigned long long>(ns / 1000));
    else
        std::snprintf(t, sizeof t, "%llu ns", static_cast<unsigned long long>(ns));
    std::string l = std::string("one ") + (usb ? "USB exchange" : "port access") + " takes " + t;
    if (frames) return l + "; " + frames->clock_text();
    // Every hold is a minimum: any adapter keeps either class. A port slower
    // than the slow class's SK half-period runs both at its own pace.
    const std::uint64_t slow_half_ns = 1'000'000'000ull / (2 * hw::slow.sk_max_hz);
    if (ns >= slow_half_ns)
        return l + "; it holds --bus=slow and --bus=fast, and --bus=fast is no faster on it";
    return l + "; it holds --bus=slow and --bus=fast (a 5 V part's limits, for a pager known "
               "to have one)";
}

// The part on the bus: where word 0's READ showed its dummy 0, and whether
// word 128 is word 0 again.
PartSeen part_on_bus(const WordProbe& first) {
    return {first.dummy_bit, first.word != probe_word(128).word};
}

// The part's line: what it is, and for one that holds no pager image, that
// nothing will be written to it and the fix.
std::string part_text(const PartSeen& p) {
    if (part_fit(p) != PartFit::other_part) return part_name(p);
    return wrong_part_line(p, "write, program and F1 write nothing to it");
}

// The pager's memory, seen by reads alone; true when it answers. `part` is
// what it is, nothing when it does not answer.
bool probe_memory(Run& r, std::optional<PartSeen>& part) {
    const WordProbe first = probe_word(0);
    if (!first.released_high) {
        say(r, "memory",
            "DO reads low with CS low (held low or shorted): check the pager's wiring, or --pins");
        return false;
    }
    if (!first.answered()) {
        say(r, "memory", no_memory_line);
        return false;
    }
    say(r, "memory", "ok, it answers a READ with its dummy 0");
    part = part_on_bus(first);
    say(r, "ready",
        ready_now() ? "ok, not busy"
                    : "busy (DO low with CS high): a write cycle that does not end; power the "
                      "pager off and on");
    // Its words as a 93C66's are no settings of anything.
    if (part_fit(*part) == PartFit::other_part) return true;
    const WordProbe marker = probe_word(word::marker);
    if (marker.word != valid_marker) {
        say(r, "settings",
            "none (word 12 is " + hex4(marker.word) +
                ", not 0x5AA5): a blank pager or another model; give it settings with the form "
                "or pagerprog program PROFILE --force");
        return true;
    }
    const std::uint32_t a = unpack_address(word_at(0), word_at(1));
    say(r, "pager address",
        a <= highest_address ? "A " + std::to_string(a)
                             : "word 0 and 1 hold no address (" + std::to_string(a) + ")");
    return true;
}

// With adapter options (or the one the search found): the adapter, its
// loopback, the memory, its ready state, the pager's address, the access
// time. Without: none found lists what the machine shows, several are named.
ExitStatus check_adapter(Run& r, bool searching) {
    CommandWorld& w = r.world;
    if (std::string e = w.attach(0); !e.empty()) {
        say(r, "adapter", e);
        return w.attach_status();
    }
    struct Attached {
        CommandWorld& w;
        bool powered = false;
        ~Attached() {
            if (powered && lptdata) ports().out(lptdata, 0);
            (void)w.detach();
        }
    } attached{w};
    std::optional<Problem> missing;
    if (searching) {
        missing = w.find();
        if (missing) {
            (void)w.detach();
            if (missing->status != ExitStatus::usage) return list_adapters(r);
            r.say(missing->line);
            for (const std::string& l : missing->more)
                r.say(l);
            return missing->status;
        }
    }
    const bool found = searching || find_adapter(w.probe_bases()) != 0;
    if (const std::string a = w.adapter(); !a.empty()) say(r, "adapter", "ok, " + a);
    if (!found) {
        say(r, "loopback",
            "no adapter answers (status bit 4 does not follow data bit 1): connect it, or name "
            "its port with --port");
        return ExitStatus::device;
    }
    const std::string stand_in = w.loopback_stand_in();
    say(r, "loopback", stand_in.empty() ? "ok" : stand_in);
    preset_lines();
    raise_upper_lines();
    attached.powered = true;
    w.wait_ms(power_up_ms);
    ports().idle_ns(std::uint64_t(power_up_ms) * 1'000'000); // a simulated clock moves on
    std::optional<PartSeen> part;
    const bool answered = probe_memory(r, part);
    const bool usb = w.adapter_is_usb();
    say(r, "timing", timing_line(access_ns(usb), usb, bus().frames()));
    if (part) say(r, "part", part_text(*part));
    lower_upper_lines();
    clear_port();
    attached.powered = false;
    if (!adapter_present()) {
        say(r, "adapter", "stopped answering during the probe; connect it again");
        return ExitStatus::device;
    }
    const bool pager_part = part && part_fit(*part) != PartFit::other_part;
    return answered && pager_part ? ExitStatus::ok : ExitStatus::device;
}

} // namespace

ExitStatus probe(Run& r) {
    const bool chosen = r.o.back_end->chosen(chosen_settings(r.o));
    if (!chosen && !r.o.searching) return r.finish(list_adapters(r));
    return r.finish(check_adapter(r, !chosen));
}

} // namespace pager
