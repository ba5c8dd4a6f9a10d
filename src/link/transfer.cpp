// Whole-memory transfers between the image and the pager's memory: all 256
// words written with EWEN, ready poll and EWDS; all 256 read back for the
// write's check; all 256 read into the image.
#include <string_view>

#include "image/image.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/ports.h"
#include "platform/screen.h"

namespace pager {

namespace {
// CS is high again after the fall that started the write cycle: DO reads 0
// while the memory is busy, 1 once the word is stored. Gives up only when
// both the count and the time limit have passed, so neither a fast port nor a
// slow part makes a healthy write look failed.
bool ready_poll() {
    const std::uint64_t start = ports().now_us();
    for (std::uint64_t count = 1;; ++count) {
        if (count > std::uint64_t(ready_poll_reads) &&
            ports().now_us() - start >= ready_poll_min_us)
            return false;
        if (sample_do()) return true;
    }
}
} // namespace

int eepwr() {
    for (int k = 0; k < 8; ++k)
        eeprom[224 + k] = std::uint32_t(welcome[2 * k]) + 256u * welcome[2 * k + 1];
    eeprom[232] = 0x5AA5;
    wenp();
    for (std::uint32_t j = 0; j < 256; ++j) {
        WriteCommand();
        raise_line(line::CS);
        de_lay(2);
        send_field(j, 8);
        send_field(eeprom[j] & 0xFFFF, 16);
        lower_line(line::CS); // starts the write cycle
        lower_line(line::DI);
        lower_line(line::SK);
        de_lay(2);
        raise_line(line::CS);
        if (!ready_poll()) {
            // A failed write must not leave the memory open to stray writes.
            lower_line(line::CS);
            lower_line(line::SK);
            wdsp();
            return 2;
        }
        lower_line(line::CS);
        de_lay(2);
    }
    wdsp();
    lower_line(line::CS);
    lower_line(line::SK);
    return 2;
}

int checkwrite() {
    for (std::uint32_t j = 0; j < 256; ++j) {
        write_check[j] = 0;
        ReadCommand();
        send_field(j, 8);
        write_check[j] = receive_word();
        lower_line(line::CS); // DI keeps the last address bit
        de_lay(2);
    }
    return 2;
}

int eeprd() {
    for (std::uint32_t j = 0; j < 256; ++j) {
        ReadCommand();
        send_field(j, 8);
        eeprom[j] = 0;
        eeprom[j] = receive_word();
        lower_line(line::CS);
        lower_line(line::DI);
        lower_line(line::SK);
        de_lay(2);
    }
    lower_line(line::CS);
    de_lay(2);
    return 2;
}

void take_greeting() {
    for (int k = 0; k < 8; ++k) {
        welcome[2 * k] = std::uint8_t(eeprom[224 + k] & 0xFF);
        welcome[2 * k + 1] = std::uint8_t(eeprom[224 + k] >> 8 & 0xFF);
    }
    window(1, 1, 80, 25);
    gotoxy(29, 16);
    std::size_t n = 0;
    while (n < welcome.size() && welcome[n])
        ++n;
    cputs(std::string_view(reinterpret_cast<const char*>(welcome.data()), n));
}

} // namespace pager

namespace pager {

// The chosen words of the image, in the order given: EWEN, each word's WRITE
// and ready poll, EWDS. The words of the pager not chosen are not touched.
bool eepwr_words(const std::vector<std::uint32_t>& which,
                 const std::function<void(unsigned)>& word_done) {
    wenp();
    unsigned done = 0;
    for (std::uint32_t j : which) {
        WriteCommand();
        raise_line(line::CS);
        de_lay(2);
        send_field(j, 8);
        send_field(eeprom[j] & 0xFFFF, 16);
        lower_line(line::CS); // starts the write cycle
        lower_line(line::DI);
        lower_line(line::SK);
        de_lay(2);
        raise_line(line::CS);
        if (!ready_poll()) {
            lower_line(line::CS);
            lower_line(line::SK);
            wdsp();
            return false;
        }
        lower_line(line::CS);
        de_lay(2);
        if (word_done) word_done(++done);
    }
    wdsp();
    lower_line(line::CS);
    lower_line(line::SK);
    return true;
}

} // namespace pager
