// Whole-memory transfers between the image and the pager's memory: every word
// written with EWEN, ready poll and EWDS; every word read back for the write's
// check; every word read into the image.
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "link/bus.h"
#include "link/link.h"

namespace pager {

namespace {
// CS is high again after the fall that started the write cycle: DO reads 0
// while the memory is busy, 1 once the word is stored. Gives up only when
// both the count and the time limit have passed, so neither a fast port nor a
// slow part makes a healthy write look failed.
bool ready_poll() {
    Bus& b = bus();
    const std::uint64_t start = b.now_us();
    for (std::uint64_t count = 1;; ++count) {
        if (count > std::uint64_t(ready_poll_reads) && b.now_us() - start >= ready_poll_min_us)
            return false;
        if (b.sample_do()) return true;
    }
}
} // namespace

int eepwr() {
    for (int k = 0; k < word::greeting_words; ++k)
        eeprom[word::greeting + k] = char_pair(welcome[2 * k], welcome[2 * k + 1]);
    eeprom[word::marker2] = valid_marker;
    TransferStop stop(TransferStop::writing);
    wenp();
    for (std::uint32_t j = 0; j < hw::words; ++j) {
        WriteCommand();
        raise_line(line::CS);
        de_lay(2);
        send_field(j, hw::address_bits);
        send_field(eeprom[j] & hw::word_mask, hw::word_bits);
        lower_line(line::CS); // starts the write cycle
        lower_line(line::DI);
        lower_line(line::SK);
        bus().hold(BusPhase::cs_low);
        de_lay(2);
        raise_line(line::CS);
        bus().hold(BusPhase::status_valid);
        if (!ready_poll()) {
            // A failed write must not leave the memory open to stray writes.
            lower_line(line::CS);
            bus().hold(BusPhase::cs_low);
            lower_line(line::SK);
            wdsp();
            stop.write_disabled();
            stop.at_word_boundary(j);
            return 2;
        }
        lower_line(line::CS);
        bus().hold(BusPhase::cs_low);
        de_lay(2);
        stop.at_word_boundary(j + 1);
    }
    wdsp();
    lower_line(line::CS);
    lower_line(line::SK);
    return 2;
}

int checkwrite() {
    TransferStop stop(TransferStop::checking);
    for (std::uint32_t j = 0; j < hw::words; ++j) {
        write_check[j] = 0;
        ReadCommand();
        send_field(j, hw::address_bits);
        write_check[j] = receive_word();
        lower_line(line::CS); // DI keeps the last address bit
        bus().hold(BusPhase::cs_low);
        de_lay(2);
        stop.at_word_boundary(j + 1);
    }
    return 2;
}

int eeprd() {
    TransferStop stop(TransferStop::reading);
    for (std::uint32_t j = 0; j < hw::words; ++j) {
        ReadCommand();
        send_field(j, hw::address_bits);
        eeprom[j] = 0;
        eeprom[j] = receive_word();
        lower_line(line::CS);
        lower_line(line::DI);
        lower_line(line::SK);
        bus().hold(BusPhase::cs_low);
        de_lay(2);
        stop.at_word_boundary(j + 1);
    }
    lower_line(line::CS);
    de_lay(2);
    return 2;
}

} // namespace pager
