// The CH347's SPI engine as the back end speaks to it: a run of Microwire
// selections (READ, WRITE with its ready poll, EWEN, EWDS), each as the
// bytes shift_of gives for either place the engine may read MISO, run
// through the emulated chip with the simulated 93C66 on its lines, at the
// clock clock_for chooses for the class of part. Then:
//   - the memory sees no breach of its class's AC limits;
//   - every READ shows its dummy 0 and the word the memory holds, on through
//     the following words of a sequential read;
//   - every WRITE is busy at its first status read and stores its word;
//   - the chip's answers split back into one C2 answer per selection, each
//     as long as what it shifted; and split() of any bytes never runs past
//     them, its answers' headers and data adding up to the bytes when it
//     takes them.
//
// The input: a byte choosing the read's place, the firmware and the class;
// then four bytes a selection (kind, address, two data bytes); the rest, raw
// bytes for split().
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ch347/protocol.h"
#include "ch347/spi_rig.h"
#include "fuzz_check.h"
#include "link/link.h"
#include "sim/eeprom93c66.h"

using namespace pager;
using namespace pager::ch347;

namespace {
using Bytes = std::vector<std::uint8_t>;

// CS low for 5 us between transfers.
struct Rig : SpiRig {
    Rig(const hw::Timing& part, Firmware fw, bool late) : SpiRig(part, fw, late, 3000, 5'000) {}
    // One selection alone: its bits shifted in.
    Bytes select(const Bytes& mosi) {
        const Bytes in = selection(mosi);
        const auto a = split(in.data(), in.size());
        FUZZ_CHECK(a && a->size() == 1 && a->front().command == cmd::transfer);
        FUZZ_CHECK(a->front().data.size() == mosi.size());
        return a->front().data;
    }
};

std::uint16_t word_of(const Bytes& in, std::size_t from) {
    std::uint16_t w = 0;
    for (std::size_t k = 0; k < 16; ++k)
        w = std::uint16_t(w << 1 | (bit_at(in, from + k) ? 1 : 0));
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool late = data[0] & 1, fast = data[0] & 4;
    const Firmware fw = data[0] & 2 ? Firmware{true, 0x0101} : Firmware{false, 0x0544};
    const Sample s = late ? Sample::fall : Sample::rise;
    Rig rig(fast ? hw::fast : hw::slow, fw, late);
    std::size_t at = 1;
    for (unsigned n = 0; at + 4 <= size && n < 24; ++n, at += 4) {
        const std::uint8_t kind = data[at] % 4, address = data[at + 1];
        const std::uint16_t value = std::uint16_t(data[at + 2] << 8 | data[at + 3]);
        if (kind == 0) { // READ of 1 to 4 words
            const std::size_t words = 1 + data[at + 2] % 4;
            const Selection r = read_selection(address, 1 + 16 * words);
            const Shift sh = shift_of(r.bits, r.width, r.reads, s);
            FUZZ_CHECK(sh.first_read + r.reads <= sh.mosi.size() * 8);
            const Bytes in = rig.select(sh.mosi);
            FUZZ_CHECK(!bit_at(in, sh.first_read));
            for (std::size_t k = 0; k < words; ++k)
                FUZZ_CHECK(word_of(in, sh.first_read + 1 + 16 * k) ==
                           rig.memory.word((address + k) % hw::words));
        } else if (kind == 1) { // WRITE, then the status until ready
            const Selection w = write_selection(address, value);
            rig.select(shift_of(w.bits, w.width, 0, s).mosi);
            const Bytes status(2, 0);
            const bool busy = !(rig.select(status)[0] & 0x80);
            FUZZ_CHECK(busy == rig.memory.write_enabled());
            while (!(rig.select(status).back() & 1))
                rig.now += 500'000;
            if (rig.memory.write_enabled()) FUZZ_CHECK(rig.memory.word(address) == value);
        } else { // EWEN or EWDS
            const std::uint32_t field = kind == 2 ? 0xC0 : 0x00;
            rig.select(shift_of(1u << 10 | field, 11, 0, s).mosi);
            FUZZ_CHECK(rig.memory.write_enabled() == (kind == 2));
        }
    }
    FUZZ_CHECK(rig.memory.violations() == 0);
    if (const auto a = split(data + at, size - at)) {
        std::size_t total = 0;
        for (const Answer& x : *a)
            total += header + x.data.size();
        FUZZ_CHECK(total == size - at);
    }
    return 0;
}
