// An arbitrary 256-word memory read with F4 and written back with F1: no
// crash, the words the program does not own go back unchanged, the write is
// verified, and an accepted image's settings are what the form shows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_harness.h"
#include "hw/hardware.h"
#include "image/settings.h"
#include "platform/screen.h"

using namespace pager;

namespace {
std::uint32_t address_of(const std::uint16_t* w, int hi) {
    return ((std::uint32_t(w[hi]) & 0x7FFF) << 8) + (std::uint32_t(w[hi + 1]) >> 8);
}

std::string shown_at(int col, int row, std::size_t n) {
    return screen().row_text(row).substr(std::size_t(col - 1), n);
}

bool shows(int col, int row, const std::string& text) {
    return shown_at(col, row, text.size()) == text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t words[hw::words];
    for (int n = 0; n < hw::words; ++n) {
        std::size_t i = std::size_t(2 * n);
        words[n] =
            std::uint16_t((i < size ? data[i] : 0xFF) | (i + 1 < size ? data[i + 1] : 0xFF) << 8);
    }
    // Half the inputs carry the marker, so accepted images are common.
    if (size > 512 && (data[512] & 1)) words[12] = 0x5AA5;
    const bool accepted = words[12] == 0x5AA5;

    fuzz::Rig rig;
    for (int n = 0; n < hw::words; ++n)
        rig.memory.load(unsigned(n), words[n]);
    rig.keys.keys({0, 0x3E, 13, 0, 0x3B, 13});
    bool checked_read = false, checked_write = false;
    rig.keys.before_key = [&](std::size_t taken) {
        if (taken == 2) { // the read's closing message is up
            checked_read = true;
            if (!accepted) {
                FUZZ_CHECK(shows(1, 20, "   Read Error! Press any Key to Continus"));
                return;
            }
            FUZZ_CHECK(shows(1, 20, "   Read OK ! Press any Key to Continus"));
            // A greeting with line feeds may scroll the form (the console acts on
            // them); the positions then no longer hold.
            bool may_scroll = false;
            for (int k = 0; k < 16; ++k) {
                std::uint8_t ch = std::uint8_t(words[224 + k / 2] >> (k % 2 ? 8 : 0));
                if (ch == 0) break;
                if (ch == 10) may_scroll = true;
            }
            unsigned lang = (words[8] >> 12) & 7;
            FUZZ_CHECK(code.language == lang || lang > 4);
            if (may_scroll) return;
            const int pos[5][3] = {{29, 5, 0}, {63, 5, 2}, {29, 6, 4}, {63, 6, 6}, {29, 7, 233}};
            for (const auto& p : pos) {
                std::uint32_t a = address_of(words, p[2]);
                std::string t = std::to_string(a) + " ";
                FUZZ_CHECK(shows(p[0], p[1], t));
            }
            static const char* const names[5] = {"English         ", "Cyrillic         ",
                                                 "Linguist        ", "Spanish         ",
                                                 "Portuguess       "};
            if (lang <= 4) {
                std::string n = names[lang];
                FUZZ_CHECK(shows(63, 11, n));
            }
        } else if (taken == 5) { // the write's closing message
            checked_write = true;
            FUZZ_CHECK(shows(1, 20, "    Write OK! Press any key to continus"));
        }
    };
    rig.run();
    FUZZ_CHECK(checked_read && checked_write);

    for (int n = 179; n <= 223; ++n)
        FUZZ_CHECK(rig.memory.word(unsigned(n)) == words[n]);
    for (int n = 237; n <= 255; ++n)
        FUZZ_CHECK(rig.memory.word(unsigned(n)) == words[n]);
    FUZZ_CHECK((rig.memory.word(236) & ~0x0200u) == (words[236] & ~0x0200u));
    if (accepted) {
        FUZZ_CHECK(rig.memory.word(9) == words[9]);
        FUZZ_CHECK((rig.memory.word(13) & 0xFF) == (words[13] & 0xFF));
        if (((words[8] >> 12) & 7) > 4)
            for (int n = 19; n <= 178; ++n)
                FUZZ_CHECK(rig.memory.word(unsigned(n)) == words[n]);
    }
    return 0;
}
