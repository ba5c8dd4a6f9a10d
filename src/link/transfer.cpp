// Whole-memory transfers between the image and the pager's memory: every word
// written with EWEN, ready poll and EWDS; every word read back for the write's
// check; every word read into the image.
#include "image/image.h"
#include "link/bus.h"
#include "link/link.h"

namespace pager {

namespace {
// The answer check under way, if any.
BusAnswer* checking = nullptr;

// CS is high again after the fall that started the write cycle: DO reads 0
// while the memory is busy, 1 once the word is stored. Gives up only when
// both the count and the time limit have passed, so neither a fast port nor a
// slow part makes a healthy write look failed. A memory that is there is
// still busy at the first read: a write cycle lasts milliseconds.
bool ready_poll() {
    Bus& b = bus();
    const std::uint64_t start = b.now_us();
    for (std::uint64_t count = 1;; ++count) {
        if (count > std::uint64_t(ready_poll_reads) && b.now_us() - start >= ready_poll_min_us)
            return false;
        if (b.sample_do()) {
            if (checking && count == 1) ++checking->ready_at_once;
            return true;
        }
    }
}

// The sixteen data bits after a READ's last address bit. Under an answer
// check the dummy bit before them is queued too, in the same batch, so the
// word still resolves once.
std::uint32_t read_data() {
    if (!checking) return receive_word();
    Bus& b = bus();
    b.hold(BusPhase::do_valid);
    const std::size_t dummy = b.queue_do();
    const std::uint32_t w = receive_word();
    ++checking->reads;
    checking->dummy_high += b.sampled(dummy);
    return w;
}

// One word of the image: WRITE, its ready poll, CS low again; `done` words
// of the transfer are complete before it. On a write cycle that never ends
// the memory is closed to stray writes (EWDS) and the answer is false.
bool write_word(std::uint32_t j, TransferStop& stop, unsigned done) {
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
    if (checking) ++checking->writes;
    if (!ready_poll()) {
        // A failed write must not leave the memory open to stray writes.
        lower_line(line::CS);
        bus().hold(BusPhase::cs_low);
        lower_line(line::SK);
        wdsp();
        stop.write_disabled();
        stop.at_word_boundary(done);
        return false;
    }
    lower_line(line::CS);
    bus().hold(BusPhase::cs_low);
    de_lay(2);
    stop.at_word_boundary(done + 1);
    return true;
}

void end_write() {
    wdsp();
    lower_line(line::CS);
    lower_line(line::SK);
}
} // namespace

AnswerCheck::AnswerCheck() : outer_(checking) {
    checking = &answer_;
}

AnswerCheck::~AnswerCheck() {
    checking = outer_;
}

WordProbe probe_word(std::uint32_t address) {
    Bus& b = bus();
    WordProbe p;
    b.hold(BusPhase::do_valid); // taken no sooner than a driven bit: DO may be letting go
    const std::size_t released = b.queue_do();
    ReadCommand();
    send_field(address & hw::address_mask, hw::address_bits);
    b.hold(BusPhase::do_valid);
    const std::size_t dummy = b.queue_do();
    p.word = std::uint16_t(receive_word());
    p.released_high = b.sampled(released);
    p.dummy_low = !b.sampled(dummy);
    lower_line(line::CS);
    lower_line(line::DI);
    lower_line(line::SK);
    bus().hold(BusPhase::cs_low);
    de_lay(2);
    return p;
}

int eepwr() {
    put_greeting_block();
    TransferStop stop(TransferStop::writing);
    wenp();
    for (std::uint32_t j = 0; j < hw::words; ++j)
        if (!write_word(j, stop, j)) return 2;
    end_write();
    return 2;
}

bool eepwr_words(const std::vector<std::uint32_t>& which) {
    TransferStop stop(TransferStop::writing, unsigned(which.size()));
    wenp();
    unsigned done = 0;
    for (std::uint32_t j : which)
        if (!write_word(j, stop, done++)) return false;
    end_write();
    return true;
}

int checkwrite() {
    TransferStop stop(TransferStop::checking);
    for (std::uint32_t j = 0; j < hw::words; ++j) {
        write_check[j] = 0;
        ReadCommand();
        send_field(j, hw::address_bits);
        write_check[j] = read_data();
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
        eeprom[j] = read_data();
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
