// Whole-memory transfers between the image and the pager's memory: every word
// written with EWEN, ready poll and EWDS; every word read back for the write's
// check; every word read into the image.
#include <algorithm>
#include <cstddef>
#include <vector>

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

// A READ whose answer is queued on the bus, not yet resolved: the slots of
// its first data bit and, under an answer check, of the dummy bit before it.
// The words after the first of a sequential read share its READ's dummy bit,
// which the answer check counts once. A sized READ also has the slots of DO
// after each of its address bits but the last.
struct QueuedRead {
    std::uint32_t address;
    std::size_t dummy, first;
    bool own_dummy = true;
    bool sized = false;
    std::size_t field = 0;
};

// The status samples a sized READ takes in its address field.
constexpr std::size_t field_samples = hw::address_bits - 1;

// READ of word 0 on a frame engine, DO taken after each address bit: the
// start bit and opcode shifted, the eight address bits as reads with DI low
// (the first read is DO after the opcode, the next after A7 and on), then
// `reads` more (the dummy bit's and the words'). The slots after `at`, the
// first read's: A7's is at + 1, the dummy bit's at + 8.
Selection sized_selection(std::size_t reads) {
    return {1u << 2 | 0b10u, 3, 1 + field_samples + reads};
}
constexpr std::size_t sized_field = 1, sized_dummy = 1 + field_samples;

// READ of word `j` with its answer queued. With `dummy` (an answer check) the
// dummy bit is queued first, in the same batch, so it costs no exchange of its
// own. A frame engine always shifts the dummy bit in with the word. `sized`
// adds a status sample after each address bit but the last: they move no
// line, and DO, released until the part's last address bit, shows where its
// dummy 0 comes. A frame engine samples only after the bits it shifts: its
// sized READ is of word 0, whose address bits go out as reads with DI low.
QueuedRead queue_read(std::uint32_t j, bool dummy, bool sized = false) {
    if (FrameEngine* f = bus().frames()) {
        if (sized && j == 0) {
            const std::size_t at = f->queue(sized_selection(1 + hw::word_bits));
            return {j, at + sized_dummy, at + sized_dummy + 1, true, true, at + sized_field};
        }
        const std::size_t at = f->queue(read_selection(j, 1 + hw::word_bits));
        return {j, at, at + 1};
    }
    ReadCommand();
    QueuedRead q{j, 0, 0, dummy || sized, sized, 0};
    if (sized) {
        for (int bit = hw::address_bits - 1; bit > 0; --bit) {
            send_bit(j >> bit & 1);
            bus().hold(BusPhase::do_valid);
            const std::size_t slot = bus().queue_do();
            if (bit == hw::address_bits - 1) q.field = slot;
        }
        send_bit(j & 1);
    } else {
        send_field(j, hw::address_bits);
    }
    if (dummy || sized) {
        bus().hold(BusPhase::do_valid);
        q.dummy = bus().queue_do();
    }
    q.first = queue_word();
    return q;
}

// Where the dummy 0 of a resolved sized READ came: its address field's
// samples, the dummy bit's, and its word.
int dummy_position_of(const QueuedRead& q) {
    std::array<bool, hw::address_bits> field{};
    for (std::size_t k = 0; k < field_samples; ++k)
        field[k] = bus().sampled(q.field + k);
    field[field_samples] = bus().sampled(q.dummy);
    return dummy_position(field, word_at(q.first));
}

// The word of a READ whose batch is resolved; the dummy bit counted, and
// where the dummy 0 came taken from a sized READ.
std::uint32_t answer_of(const QueuedRead& q) {
    if (checking && q.own_dummy) {
        ++checking->reads;
        checking->dummy_high += bus().sampled(q.dummy);
    }
    if (checking && q.sized) {
        checking->sized = true;
        checking->dummy_bit = dummy_position_of(q);
    }
    return word_at(q.first);
}

// Every word of the memory read in groups: READs go out with their answers
// queued as long as the bus batches their samples (whole words, one at least),
// one resolve answers the group, and only then are its words stored, counted
// and a stop looked at. A read depends on nothing read before it, so a USB
// adapter moves a group in one exchange; on the parallel port, whose samples
// are read at once, every group is one word and each moves as it always did.
// `end_read(j)` closes READ j (CS low); `store(j, w)` takes word j. On a
// frame engine each READ closes itself, and one that reads sequentially takes
// a group's words from one READ, its dummy 0 checked.
template <class EndRead, class Store>
void read_all(TransferStop& stop, EndRead end_read, Store store) {
    FrameEngine* const frames = bus().frames();
    const std::size_t sequential = frames ? frames->sequential_words() : 1;
    // A check of the part alone samples no word's dummy bit but the first's.
    const bool dummies = checking && !checking->part_only;
    const std::size_t per_word = hw::word_bits + (dummies || frames ? 1 : 0);
    const std::size_t group =
        sequential > 1 ? sequential : std::max<std::size_t>(1, bus().batch_samples() / per_word);
    std::vector<QueuedRead> queued;
    queued.reserve(group);
    // The first READ of an answer check tells the part's address field: its
    // seven samples more go in the first group's budget.
    bool size_next = checking && !checking->sized;
    for (std::uint32_t j = 0; j < hw::words;) {
        const std::uint32_t before = j;
        queued.clear();
        if (sequential > 1) {
            const std::size_t n = std::min<std::size_t>(group, hw::words - j);
            const bool sized = size_next && j == 0;
            size_next = false;
            const std::size_t reads = 1 + n * hw::word_bits;
            const std::size_t at =
                frames->queue(sized ? sized_selection(reads) : read_selection(j, reads));
            const std::size_t dummy = sized ? at + sized_dummy : at;
            for (std::size_t k = 0; k < n; ++k, ++j)
                queued.push_back({j, dummy, dummy + 1 + k * hw::word_bits, k == 0, sized && k == 0,
                                  at + sized_field});
        }
        std::size_t samples = 0;
        for (; j < hw::words && queued.size() < group; ++j) {
            const std::size_t cost = per_word + (size_next ? field_samples : 0);
            if (!queued.empty() && samples + cost > group * per_word) break;
            samples += cost;
            queued.push_back(queue_read(j, dummies, size_next));
            size_next = false;
            if (!frames) end_read(j);
        }
        bus().resolve();
        for (const QueuedRead& q : queued)
            store(q.address, answer_of(q));
        stop.words_done(before, j);
    }
}

// The close of a READ that leaves the bus idle: CS, DI and SK low, CS held low.
void end_read_idle() {
    lower_line(line::CS);
    lower_line(line::DI);
    lower_line(line::SK);
    bus().hold(BusPhase::cs_low);
    de_lay(2);
}

// One word of the image: WRITE, its ready poll, CS low again; `done` words
// of the transfer are complete before it. On a write cycle that never ends
// the memory is closed to stray writes (EWDS) and the answer is false.
bool write_word(std::uint32_t j, TransferStop& stop, unsigned done) {
    if (FrameEngine* f = bus().frames()) {
        const WriteCycle c =
            f->write(write_selection(j, eeprom[j]), ready_poll_reads, ready_poll_min_us);
        if (checking) {
            ++checking->writes;
            checking->ready_at_once += !c.busy_at_first;
        }
        if (!c.ended) {
            wdsp(); // a failed write must not leave the memory open to stray writes
            stop.write_disabled();
            stop.at_word_boundary(done);
            return false;
        }
        stop.at_word_boundary(done + 1);
        return true;
    }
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

int dummy_position(const std::array<bool, hw::address_bits>& field, std::uint32_t word) {
    for (std::size_t k = 0; k < field.size(); ++k)
        if (!field[k]) return int(k) + 1;
    // The longest address field of the family is three bits longer.
    constexpr int beyond = 3;
    for (int k = 1; k <= beyond; ++k)
        if (!(word >> (hw::word_bits - k) & 1)) return hw::address_bits + k;
    return 0;
}

const char* const no_memory_line = "no memory answered on the bus: check that the pager sits in "
                                   "the adapter, its wiring, or --pins";

AnswerCheck::AnswerCheck(bool part_only) : outer_(checking) {
    answer_.part_only = part_only;
    checking = &answer_;
}

AnswerCheck::~AnswerCheck() {
    checking = outer_;
}

WordProbe probe_word(std::uint32_t address) {
    Bus& b = bus();
    b.hold(BusPhase::do_valid); // taken no sooner than a driven bit: DO may be letting go
    const std::size_t released = b.queue_do();
    const bool sized = !b.frames() || (address & hw::address_mask) == 0;
    const QueuedRead q = queue_read(address & hw::address_mask, true, sized);
    b.resolve();
    WordProbe p;
    p.word = std::uint16_t(word_at(q.first));
    p.released_high = b.sampled(released);
    p.dummy_low = !b.sampled(q.dummy);
    // A frame engine samples no address bit: the eighth's dummy alone tells.
    p.dummy_bit = sized ? dummy_position_of(q) : p.dummy_low ? hw::address_bits : 0;
    end_read_idle();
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

WriteTold eepwr_words_told(const std::vector<std::uint32_t>& which,
                           const std::array<std::uint32_t, hw::words>& held) {
    constexpr std::uint32_t eighth_bit = 1u << (hw::address_bits - 1);
    TransferStop stop(TransferStop::writing, unsigned(which.size()));
    wenp();
    std::array<bool, hw::words> written{};
    bool told = false;
    unsigned done = 0;
    WriteTold r;
    for (std::uint32_t j : which) {
        if (!write_word(j, stop, done++)) return {WriteTold::not_ready};
        written[j] = true;
        const std::uint32_t other = j ^ eighth_bit;
        const std::uint32_t word = eeprom[j] & hw::word_mask;
        const std::uint32_t other_holds =
            (written[other] ? eeprom[other] : held[other]) & hw::word_mask;
        if (told || word == other_holds) continue;
        told = true;
        if (probe_word(other).word != word) continue;
        // The word went to the cell word `other` reads too: put it back.
        const std::uint32_t wanted = eeprom[j];
        eeprom[j] = held[j] & hw::word_mask;
        const bool ready = write_word(j, stop, done - 1);
        eeprom[j] = wanted;
        if (!ready) return {WriteTold::not_ready};
        end_write();
        r.end = WriteTold::folded;
        r.folded_at = j;
        r.restored = probe_word(j).word == (held[j] & hw::word_mask);
        return r;
    }
    end_write();
    return r;
}

int checkwrite() {
    TransferStop stop(TransferStop::checking);
    read_all(
        stop,
        [](std::uint32_t) {
            lower_line(line::CS); // DI keeps the last address bit
            bus().hold(BusPhase::cs_low);
            de_lay(2);
        },
        [](std::uint32_t j, std::uint32_t w) { write_check[j] = w; });
    return 2;
}

int eeprd() {
    TransferStop stop(TransferStop::reading);
    read_all(
        stop, [](std::uint32_t) { end_read_idle(); },
        [](std::uint32_t j, std::uint32_t w) { eeprom[j] = w; });
    lower_line(line::CS);
    de_lay(2);
    return 2;
}

} // namespace pager
