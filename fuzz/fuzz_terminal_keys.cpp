// What the terminal sends, decoded into the keys DOS delivered. The input is
// a stream of reads: characters (ASCII or Unicode), keypad codes, and gaps
// where the escape delay ran out. Decoded key by key, as the console does:
// no read is asked for after a gap within one key, every read is part of a
// key or handed back (and then it is the last one read), and each key is
// nothing, a resize, one code of 1 to 255, or 0 and a scan code.
#include <cstddef>
#include <cstdint>
#include <curses.h>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "platform/keys.h"

using namespace pager;

namespace {
std::vector<RawRead> reads_of(const std::uint8_t* data, std::size_t size) {
    std::vector<RawRead> reads;
    std::size_t i = 0;
    auto byte = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        const int tag = byte();
        switch (tag & 3) {
        case 0: // most often a byte of text, escape sequences' bytes among them
        case 1:
            reads.push_back(raw_char(tag >> 1));
            break;
        case 2: { // a keypad code, or a character beyond ASCII
            const int v = byte() << 8 | byte();
            if (tag & 4)
                reads.push_back(raw_keycode(KEY_MIN + v % (KEY_MAX - KEY_MIN + 1)));
            else
                reads.push_back(raw_char(((tag >> 3) << 16 | v) % 0x110000));
            break;
        }
        default:
            reads.push_back(raw_none()); // the escape delay ran out
        }
    }
    return reads;
}

void check_key(const DosKey& k, const RawRead& first) {
    switch (k.kind) {
    case DosKey::Ignore:
        FUZZ_CHECK(k.codes.empty());
        break;
    case DosKey::Resize:
        FUZZ_CHECK(k.codes.empty());
        FUZZ_CHECK(first == raw_keycode(KEY_RESIZE));
        break;
    case DosKey::Codes:
        if (k.codes.size() == 1)
            FUZZ_CHECK(k.codes[0] >= 1 && k.codes[0] <= 255);
        else
            FUZZ_CHECK(k.codes.size() == 2 && k.codes[0] == 0 && k.codes[1] >= 1 &&
                       k.codes[1] <= 255);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    const std::vector<RawRead> reads = reads_of(data, size);
    std::size_t at = 0;
    std::optional<RawRead> carried;
    while (at < reads.size() || carried) {
        RawRead first;
        if (carried)
            first = *carried;
        else
            first = reads[at++];
        bool gap = false;
        std::optional<RawRead> last;
        std::size_t asked = 0;
        auto next = [&]() -> RawRead {
            FUZZ_CHECK(!gap); // the delay ran out: the key is over
            ++asked;
            const RawRead r = at < reads.size() ? reads[at++] : raw_none();
            if (r.kind == RawRead::None) gap = true;
            last = r;
            return r;
        };
        std::optional<RawRead> leftover;
        const DosKey key = decode_input(first, next, leftover);
        check_key(key, first);
        if (leftover) {
            FUZZ_CHECK(asked > 0 && last && *leftover == *last);
            FUZZ_CHECK(leftover->kind != RawRead::None);
        }
        // A lone ESC, one that the delay ended, is Esc itself.
        if (first == raw_char(27) && asked == 1 && gap)
            FUZZ_CHECK(key.kind == DosKey::Codes && key.codes == std::vector<int>{27});
        carried = leftover;
    }
    return 0;
}
