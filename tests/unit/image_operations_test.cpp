// F1 and F4 through the whole program: scripted keys, the simulated adapter
// at each of its bases and the simulated 93C66 memory behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bus_log.h"
#include "harness.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "image_expected.h"
#include "link/link.h"
#include "sim/eeprom93c66.h"
#include "ui/form_layout.h"

namespace pager::test {
namespace {

std::string padded(std::string s) {
    s.resize(80, ' ');
    return s;
}

const std::string write_start = "   Write Start...  Please Wait !";
const std::string write_ok = "    Write OK! Press any key to continus";
const std::string write_error = "    Write Error! Press any key to continus";
const std::string read_start = "   Read Start ...   Please Wait !";
const std::string read_ok = "   Read OK ! Press any Key to Continus";
const std::string read_error = "   Read Error! Press any Key to Continus";

// What the status line and the port looked like at one moment.
struct Snapshot {
    std::string row20;
    std::vector<int> attrs20;
    std::uint8_t data = 0;
    std::uint64_t cycles = 0; // write cycles the memory has completed
    std::size_t accesses = 0; // port accesses recorded so far (watch_bus)
};

// Passes keys and bells to the scripted console and notes the state at every
// wait, so a test can tell what showed during each 2000 ms pause.
class RecordingConsole final : public ConsoleBackend {
  public:
    RecordingConsole(ScriptedConsole& keys, std::function<Snapshot()> snap)
        : keys_(keys), snap_(std::move(snap)) {}
    int getkey() override { return keys_.getkey(); }
    void bell() override { keys_.bell(); }
    void discard_typeahead() override { keys_.discard_typeahead(); }
    void delay_ms(unsigned ms) override {
        at_wait.push_back(snap_());
        keys_.delay_ms(ms);
    }
    std::vector<Snapshot> at_wait;

  private:
    ScriptedConsole& keys_;
    std::function<Snapshot()> snap_;
};

class Operations : public ProgramTest {
  protected:
    // The adapter at `base` with the pager's memory plugged in (none for
    // no-pager).
    void plug(std::uint16_t base = 0x378, bool pager = true, EepromFaults faults = {},
              SimAdapterOptions o = {}) {
        o.base = base;
        adapter(o);
        if (pager) {
            mem.emplace(nullptr, faults);
            sim->attach(&*mem);
        }
        rec.emplace(keys, [this] { return snapshot(); });
        set_console(&*rec);
    }

    Snapshot snapshot() {
        Snapshot s;
        s.row20 = row(20);
        for (int c = 1; c <= 80; ++c)
            s.attrs20.push_back(screen().at(c, 20).attr);
        s.data = sim->data();
        s.cycles = mem ? mem->cycles_completed() : 0;
        s.accesses = bus ? bus->log.size() : 0;
        return s;
    }

    // Records every port access from here on.
    void watch_bus() {
        bus.emplace(*sim);
        set_ports(&*bus);
    }

    // Accesses [from, to) are exactly one read-modify-write of the data
    // register per mask, in order, each changing that one bit.
    void expect_one_bit_moves(std::size_t from, std::size_t to, std::vector<std::uint8_t> masks,
                              bool up) {
        const std::uint16_t data_port = sim->base();
        ASSERT_EQ(to - from, 2 * masks.size());
        for (std::size_t i = 0; i < masks.size(); ++i) {
            SCOPED_TRACE("mask " + hex(masks[i]));
            const Access& rd = bus->log[from + 2 * i];
            const Access& wr = bus->log[from + 2 * i + 1];
            EXPECT_FALSE(rd.write);
            EXPECT_EQ(rd.address, data_port);
            EXPECT_TRUE(wr.write);
            EXPECT_EQ(wr.address, data_port);
            EXPECT_EQ(bool(rd.value & masks[i]), !up);
            const std::uint8_t moved =
                up ? std::uint8_t(rd.value | masks[i]) : std::uint8_t(rd.value & ~masks[i]);
            EXPECT_EQ(hex(wr.value), hex(moved));
        }
    }

    // Runs the program; `key_no` is the index of the key that dismisses the
    // closing message, whose screen is kept in `at_message`.
    RunEnd run_with_message_at(std::size_t key_no) {
        keys.before_key = [this, key_no](std::size_t taken) {
            if (taken == key_no) at_message = snapshot();
        };
        return run();
    }

    void load(const Words& w) {
        for (unsigned n = 0; n < hw::words; ++n)
            mem->load(n, std::uint16_t(w[n]));
    }

    std::uint32_t memory_word(unsigned n) const { return mem->word(n); }

    void expect_message(const std::string& text, int text_attr, int rest_attr) {
        ASSERT_TRUE(at_message.has_value());
        EXPECT_EQ(at_message->row20, padded(text));
        for (std::size_t c = 0; c < 80; ++c)
            EXPECT_EQ(at_message->attrs20[c], c < text.size() ? text_attr : rest_attr)
                << "column " << c + 1;
    }

    // After any operation: status line empty, attribute 7, port idle, cursor
    // back on field 1.
    void expect_closed() {
        EXPECT_EQ(row(20), std::string(80, ' '));
        EXPECT_EQ(screen().attribute(), 7);
        EXPECT_EQ(sim->data(), 0);
        EXPECT_EQ(field_at_cursor(), 1);
        EXPECT_EQ(list, 1);
    }

    std::optional<Eeprom93C66> mem;
    std::optional<RecordingConsole> rec;
    std::optional<Snapshot> at_message;
    std::optional<BusLog> bus;
};

class OperationsAtBase : public Operations, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(OperationsAtBase, WriteWithDefaultsStoresTheDocumentedImage) {
    plug(GetParam());
    keys.fkey(scan::F1).keys({13});
    RunEnd end = run_with_message_at(2);
    ASSERT_TRUE(end.script_ran_out);

    const Words expected = default_written_image(std::uint16_t(PassWord));
    for (unsigned n = 0; n < hw::words; ++n)
        EXPECT_EQ(hex(memory_word(n)), hex(expected[n])) << "word " << n;
    for (unsigned n = 0; n < hw::words; ++n)
        EXPECT_EQ(eeprom[n], expected[n]) << "image word " << n;

    expect_message(write_ok, 10, 10);
    EXPECT_EQ(keys.bells, 0);
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000, 2000}));
    ASSERT_EQ(rec->at_wait.size(), 2u);
    // First wait: the upper lines up, the progress text showing, nothing
    // written yet.
    EXPECT_EQ(rec->at_wait[0].row20, padded(write_start));
    EXPECT_EQ(rec->at_wait[0].attrs20, std::vector<int>(80, 7));
    EXPECT_EQ(rec->at_wait[0].data, 0xF0);
    EXPECT_EQ(rec->at_wait[0].cycles, 0u);
    // Second wait: every word written, the upper lines down, the progress
    // text still up.
    EXPECT_EQ(rec->at_wait[1].row20, padded(write_start));
    EXPECT_EQ(rec->at_wait[1].data & 0xF0, 0);
    EXPECT_EQ(rec->at_wait[1].cycles, 256u);
    EXPECT_FALSE(mem->write_enabled());
    expect_closed();
}

TEST_P(OperationsAtBase, ReadOfBlankMemoryKeepsTheGreetingAndEverySetting) {
    plug(GetParam()); // a new memory reads all ones
    const std::array<std::uint8_t, 16> greeting{'H', 'E', 'L', 'L', 'O', ' ', 'P', 'A',
                                                'G', 'E', 'R', ' ', ' ', ' ', ' ', '!'};
    welcome = greeting;
    code.addressA = 1234;
    eepary[8] = 0x10B8;
    std::string field_before;
    std::vector<std::string> form_before;
    keys.fkey(scan::F4).keys({'x'});
    keys.before_key = [&](std::size_t taken) {
        if (taken == 0) field_before = text_at(29, 16, 16);
        if (taken == 0)
            for (int r = 1; r <= 19; ++r)
                form_before.push_back(row(r));
        if (taken == 2) at_message = snapshot();
    };
    RunEnd end = run();
    ASSERT_TRUE(end.script_ran_out);

    expect_message(read_error, 12, 7);
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000}));
    ASSERT_EQ(rec->at_wait.size(), 1u);
    EXPECT_EQ(rec->at_wait[0].row20, padded(read_start));
    EXPECT_EQ(rec->at_wait[0].data, 0xF0);

    EXPECT_EQ(welcome, greeting);
    EXPECT_EQ(text_at(29, 16, 16), field_before);
    // The form is not repainted from the rejected words.
    ASSERT_EQ(form_before.size(), 19u);
    for (int r = 1; r <= 19; ++r)
        EXPECT_EQ(row(r), form_before[std::size_t(r - 1)]) << "row " << r;
    EXPECT_EQ(code.addressA, 1234u);
    EXPECT_EQ(eepary[8], 0x10B8u);
    EXPECT_EQ(Alert_time, 30);
    // The rejected words stay in the image; only the mirror entries 1-4 are
    // refilled from them.
    EXPECT_EQ(eeprom[100], 0xFFFFu);
    EXPECT_EQ(eepary[1], 8388607u);
    expect_closed();
}

TEST_P(OperationsAtBase, ReadAfterWriteGivesBackEverySetting) {
    plug(GetParam());
    code.addressA = 8;
    code.addressB = 1234567;
    code.addressC = 255;
    code.addressD = 2097151;
    addressE = 256;
    eepary[8] = 0xA0DA; // Negative, Linguist, 2400 baud, antenna 1, month first, lockout on
    code.language = 2;
    ReAlert_Time = 2;
    ReAlert_Count = 104;
    Date_Format = 0;
    Alpha_call = 1;
    Alert_time = 0;
    ota = 1;
    const std::array<std::uint8_t, 16> greeting{'G', 'o', 'o', 'd', ' ', 'm', 'o', 'r',
                                                'n', 'i', 'n', 'g', ' ', '1', '2', '3'};
    welcome = greeting;
    keys.fkey(scan::F1).keys({13});
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(memory_word(12), 0x5AA5u);

    // A fresh program on the same pager.
    reset_all();
    set_console(&*rec);
    rec->at_wait.clear();
    keys.delays.clear();
    keys.bells = 0;
    keys.fkey(scan::F4).keys({13});
    keys.before_key = [this](std::size_t taken) {
        if (taken == 2 + 3) at_message = snapshot(); // three keys of the first run
    };
    ASSERT_TRUE(run().script_ran_out);

    expect_message(read_ok, 10, 10);
    EXPECT_EQ(keys.bells, 0);
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000}));
    EXPECT_EQ(code.addressA, 8u);
    EXPECT_EQ(code.addressB, 1234567u);
    EXPECT_EQ(code.addressC, 255u);
    EXPECT_EQ(code.addressD, 2097151u);
    EXPECT_EQ(addressE, 256u);
    EXPECT_EQ(hex(eepary[8]), "0xA0DA");
    EXPECT_EQ(hex(eepary[9]), "0xAAAA");
    EXPECT_EQ(code.language, 2);
    EXPECT_EQ(Date_Format, 0u);
    EXPECT_EQ(ReAlert_Time, 1u);
    EXPECT_EQ(ReAlert_Count, 104u);
    EXPECT_EQ(Re1Alert_Count, 104u);
    EXPECT_EQ(Alpha_call, 1);
    EXPECT_EQ(Alert_time, 0);
    EXPECT_EQ(ota, 1);
    EXPECT_EQ(welcome, greeting);
    // The unpacked antenna and polarity choices are not read back, so the
    // first Space on those fields may pick what is already shown; the baud
    // code follows the SPF word through the display; the counters are a
    // write's own.
    EXPECT_EQ(code.beep_tone, 0);
    EXPECT_EQ(code.polarity, 0);
    EXPECT_EQ(code.baud_rate, 0x10);
    EXPECT_EQ(N_Counter, 0u);
    EXPECT_EQ(R_Counter, 0u);

    // The form shows what the pager holds.
    const struct {
        int col, row;
        std::string text;
    } shown[] = {
        {29, 5, "8        ("}, {63, 5, "1234567 "},    {29, 6, "255      ("},
        {63, 6, "2097151 "},   {29, 7, "256       "},  {29, 10, "2400 "},
        {63, 10, "1"},         {29, 11, "Negative"},   {63, 11, "Linguist        "},
        {29, 12, "MM-DD-YY"},  {66, 12, "60 Seconds"}, {29, 13, "1,5 address numeric"},
        {29, 14, "Disable"},   {29, 15, "Enable "},    {29, 16, "Good morning 123"},
    };
    for (const auto& f : shown)
        EXPECT_EQ(text_at(f.col, f.row, f.text.size()), f.text) << f.col << "," << f.row;
    expect_closed();
}

// The upper lines go up one bit at a time, 4 to 7, before the progress
// wait; after the transfer they come down in the same order before the
// second wait, and only then is the port cleared.
TEST_P(OperationsAtBase, WriteMovesTheUpperLinesOneAtATime) {
    plug(GetParam());
    watch_bus();
    std::size_t at_key = 0;
    keys.fkey(scan::F1).keys({13});
    keys.before_key = [&](std::size_t taken) {
        if (taken == 0) at_key = bus->log.size();
        if (taken == 2) at_message = snapshot();
    };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(rec->at_wait.size(), 2u);
    ASSERT_TRUE(at_message.has_value());

    expect_one_bit_moves(at_key, rec->at_wait[0].accesses, {0x10, 0x20, 0x40, 0x80}, true);
    const std::size_t second = rec->at_wait[1].accesses;
    expect_one_bit_moves(second - 8, second, {0x10, 0x20, 0x40, 0x80}, false);
    ASSERT_EQ(at_message->accesses, second + 1);
    const Access& cleared = bus->log[second];
    EXPECT_TRUE(cleared.write);
    EXPECT_EQ(cleared.address, sim->base());
    EXPECT_EQ(cleared.value, 0);
}

// The read raises the upper lines as the write does; after the transfer
// only bit 5 comes down on its own, then the whole port is cleared, and the
// adapter's loopback is tried once more before the words are believed.
TEST_P(OperationsAtBase, ReadLowersBit5AloneThenClearsThePort) {
    plug(GetParam());
    load(default_written_image());
    watch_bus();
    std::size_t at_key = 0;
    keys.fkey(scan::F4).keys({13});
    keys.before_key = [&](std::size_t taken) {
        if (taken == 0) at_key = bus->log.size();
        if (taken == 2) at_message = snapshot();
    };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(rec->at_wait.size(), 1u);
    ASSERT_TRUE(at_message.has_value());
    expect_message(read_ok, 10, 10);

    expect_one_bit_moves(at_key, rec->at_wait[0].accesses, {0x10, 0x20, 0x40, 0x80}, true);
    std::vector<std::uint8_t> tail; // data-register writes after the progress wait
    std::size_t bit5 = 0;
    for (std::size_t i = rec->at_wait[0].accesses; i < at_message->accesses; ++i) {
        const Access& a = bus->log[i];
        if (!a.write || a.address != sim->base()) continue;
        if (a.value == 0xD0) bit5 = i;
        tail.push_back(a.value);
    }
    ASSERT_GE(tail.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(tail.end() - 4, tail.end()),
              (std::vector<std::uint8_t>{0xD0, 0x00, line::LOOP, 0x00}));
    ASSERT_GT(bit5, 0u);
    EXPECT_FALSE(bus->log[bit5 - 1].write);
    EXPECT_EQ(bus->log[bit5 - 1].address, sim->base());
    EXPECT_EQ(hex(bus->log[bit5 - 1].value), hex(0xF0));
}

// The program hands F1's keeper the memory as it stood before the first
// word went out: read after the power-up wait, under the same status text,
// the upper lines up; the write, its texts and waits are those of an F1
// without a keeper, and the image the settings build is not changed by the
// read (the pager's own words in 179 to 223 are not carried over).
TEST_P(OperationsAtBase, WriteHandsItsKeeperTheMemoryAsItStoodBeforeTheFirstWord) {
    plug(GetParam());
    Words held_before{};
    for (unsigned n = 0; n < hw::words; ++n)
        held_before[n] = (0x9E37 * (n + 1)) & 0xFFFF;
    held_before[word::marker] = valid_marker;
    load(held_before);
    std::optional<Words> kept;
    std::optional<Snapshot> at_keep;
    std::vector<unsigned> delays_at_keep;
    keep_copy = [&](const Words& w, const char*) {
        kept = w;
        at_keep = snapshot();
        delays_at_keep = keys.delays;
        return std::string();
    };
    struct Unset {
        ~Unset() { keep_copy = nullptr; }
    } unset;
    keys.fkey(scan::F1).keys({13});
    RunEnd end = run_with_message_at(2);
    ASSERT_TRUE(end.script_ran_out);

    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, held_before);
    EXPECT_EQ(at_keep->cycles, 0u); // nothing written yet
    EXPECT_EQ(at_keep->row20, padded(write_start));
    EXPECT_EQ(at_keep->data & 0xF0, 0xF0); // the upper lines still up
    EXPECT_EQ(delays_at_keep, (std::vector<unsigned>{2000}));

    const Words expected = default_written_image(std::uint16_t(PassWord));
    for (unsigned n = 0; n < hw::words; ++n)
        EXPECT_EQ(hex(memory_word(n)), hex(expected[n])) << "word " << n;
    expect_message(write_ok, 10, 10);
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000, 2000}));
    EXPECT_EQ(mem->cycles_completed(), 256u);
    expect_closed();
}

INSTANTIATE_TEST_SUITE_P(Bases, OperationsAtBase, ::testing::Values(0x378, 0x278, 0x3BC),
                         [](const auto& info) { return base_case_name(info); });

// A copy only of a read that completed with a memory answering, no write
// without one, and one end line for each copy and failure; the screen shows
// the texts F1 and F4 always show.
struct CopyCase {
    const char* name;
    int key;                  // scan::F1 or scan::F4
    bool pager;               // a memory on the adapter
    SimAdapterOptions sim;    // cs_unwired, unplug_after
    bool blank;               // the memory holds 0xFFFF everywhere, else a pager image
    const char* keeper_error; // what the keeper returns ("": the copy kept)
    bool keeper_called;
    std::uint64_t cycles; // write cycles the memory completes
    std::string message;
    std::vector<const char*> notes; // the end lines, after "F1 hh:mm:ss: "
};

SimAdapterOptions unplugged_after(std::uint64_t n) {
    SimAdapterOptions o;
    o.unplug_after = n;
    return o;
}
SimAdapterOptions cs_unwired() {
    SimAdapterOptions o;
    o.cs_unwired = true;
    return o;
}

const char* const lost_read = "the adapter stopped answering during the read; connect it again";
const char* const nothing_lost = "nothing written: the read before the write failed (the adapter "
                                 "stopped answering during the read; connect it again)";
const char* const nothing_no_memory =
    "nothing written: the read before the write failed (no memory answered on the bus: check "
    "that the pager sits in the adapter, its wiring, or --pins)";

class CopyCases : public Operations, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyCases, KeepOnlyWhatAnsweredAndSayIt) {
    const CopyCase& c = GetParam();
    plug(0x378, c.pager, {}, c.sim);
    Words held{};
    for (unsigned n = 0; n < hw::words; ++n)
        held[n] = c.blank ? 0xFFFF : (0x9E37 * (n + 1)) & 0xFFFF;
    if (!c.blank) held[word::marker] = valid_marker;
    if (c.pager) load(held);
    int called = 0;
    keep_copy = [&](const Words& w, const char* op) {
        ++called;
        EXPECT_EQ(w, held);
        EXPECT_EQ(std::string(op), c.key == scan::F1 ? "F1" : "F4");
        note_operation(op, "kept");
        return std::string(c.keeper_error);
    };
    struct Unset {
        ~Unset() { keep_copy = nullptr; }
    } unset;
    keys.fkey(c.key).keys({13});
    ASSERT_TRUE(run_with_message_at(2).script_ran_out);
    EXPECT_EQ(called, c.keeper_called ? 1 : 0);
    ASSERT_TRUE(at_message.has_value());
    EXPECT_EQ(at_message->row20, padded(c.message));
    EXPECT_EQ(mem ? mem->cycles_completed() : 0u, c.cycles);
    EXPECT_EQ(keys.delays.size(), c.key == scan::F1 ? 2u : 1u); // the waits stay
    const std::string op = c.key == scan::F1 ? "F1 " : "F4 ";
    ASSERT_EQ(form_notes.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
        const std::string& line = form_notes[i];
        EXPECT_EQ(line.substr(0, 3), op);
        ASSERT_GE(line.size(), 13u);
        EXPECT_EQ(line.substr(5, 1) + line.substr(8, 1) + line.substr(11, 2), "::: ") << line;
        EXPECT_EQ(line.substr(13), c.notes[i]);
    }
    expect_closed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCases,
    ::testing::Values(
        CopyCase{"f4_programmed", scan::F4, true, {}, false, "", true, 0, read_ok, {"kept"}},
        CopyCase{"f4_blank", scan::F4, true, {}, true, "", true, 0, read_error, {"kept"}},
        CopyCase{"f4_no_pager",
                 scan::F4,
                 false,
                 {},
                 true,
                 "",
                 false,
                 0,
                 read_error,
                 {"no memory answered on the bus: check that the pager sits in the adapter, "
                  "its wiring, or --pins"}},
        CopyCase{"f4_cs_unwired",
                 scan::F4,
                 true,
                 cs_unwired(),
                 false,
                 "",
                 false,
                 0,
                 read_error,
                 {"no memory answered on the bus: check that the pager sits in the adapter, "
                  "its wiring, or --pins"}},
        CopyCase{"f4_pulled",
                 scan::F4,
                 true,
                 unplugged_after(20000),
                 false,
                 "",
                 false,
                 0,
                 read_error,
                 {lost_read}},
        CopyCase{"f4_copy_fails",
                 scan::F4,
                 true,
                 {},
                 false,
                 "no backup: full",
                 true,
                 0,
                 read_ok,
                 {"kept", "no backup: full"}},
        CopyCase{"f1_programmed", scan::F1, true, {}, false, "", true, 256, write_ok, {"kept"}},
        // Words 0 and 128 of a blank memory are equal: its size is unproven.
        CopyCase{"f1_blank",
                 scan::F1,
                 true,
                 {},
                 true,
                 "",
                 true,
                 256,
                 write_ok,
                 {"kept", "the memory's size was unproven (words 0 and 128 were equal: 256 or "
                          "128 words); its read-back of all 256 words matched, as a 128-word "
                          "part's would not"}},
        CopyCase{"f1_no_pager",
                 scan::F1,
                 false,
                 {},
                 true,
                 "",
                 false,
                 0,
                 write_error,
                 {nothing_no_memory}},
        CopyCase{"f1_cs_unwired",
                 scan::F1,
                 true,
                 cs_unwired(),
                 false,
                 "",
                 false,
                 0,
                 write_error,
                 {nothing_no_memory}},
        CopyCase{"f1_pulled_in_read",
                 scan::F1,
                 true,
                 unplugged_after(20000),
                 false,
                 "",
                 false,
                 0,
                 write_error,
                 {nothing_lost}},
        CopyCase{"f1_copy_fails",
                 scan::F1,
                 true,
                 {},
                 false,
                 "no backup: full",
                 true,
                 0,
                 write_error,
                 {"kept", "nothing written: no backup: full"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteFault {
    const char* name;
    bool pager;
    EepromFaults faults;
};

class WriteFaults : public Operations, public ::testing::WithParamInterface<WriteFault> {};

// Whatever stops the memory from holding the image, F1 must say so.
TEST_P(WriteFaults, EndInTheErrorMessageWithTheBell) {
    const WriteFault& f = GetParam();
    plug(0x378, f.pager, f.faults);
    keys.fkey(scan::F1).keys({' '});
    ASSERT_TRUE(run_with_message_at(2).script_ran_out);
    expect_message(write_error, 12, 12);
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(keys.delays, (std::vector<unsigned>{2000, 2000}));
    // The image keeps what was meant to be written.
    EXPECT_EQ(eeprom[12], 0x5AA5u);
    EXPECT_EQ(eeprom[232], 0x5AA5u);
    expect_closed();
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaults,
                         ::testing::Values(WriteFault{"no_pager", false, {}},
                                           WriteFault{"stuck_word_100", true, {false, {100}}},
                                           WriteFault{"stuck_word_5", true, {false, {5}}},
                                           WriteFault{"stuck_word_255", true, {false, {255}}},
                                           WriteFault{"never_ready", true, {true, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, ReadWithNoPagerIsAnError) {
    plug(0x278, false);
    welcome.fill('z');
    keys.fkey(scan::F4).keys({13});
    ASSERT_TRUE(run_with_message_at(2).script_ran_out);
    expect_message(read_error, 12, 7);
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(welcome, (std::array<std::uint8_t, 16>{'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z',
                                                     'z', 'z', 'z', 'z', 'z', 'z', 'z'}));
    expect_closed();
}

// A pager programmed elsewhere: words and bits this program does not own
// must survive a read followed by a write.
TEST_F(Operations, ReadThenWriteKeepsWhatThePagerOwns) {
    plug();
    Words pager = default_written_image();
    pager[8] = 0x60BA; // language bits 6: no table of ours
    pager[9] = 0x1357;
    pager[13] = 0x0136; // 30 s lockout
    for (int n = 19; n <= 178; ++n)
        pager[std::size_t(n)] = 0x3000u + std::uint32_t(n);
    for (int n = 179; n <= 223; ++n)
        pager[std::size_t(n)] = 0x7100u + std::uint32_t(n);
    for (int n = 237; n <= 255; ++n)
        pager[std::size_t(n)] = 0x0F00u + std::uint32_t(n);
    pager[232] = 0x1234; // the second marker is not tested on a read
    pager[236] = 0xF5AA; // OTA bit clear
    load(pager);

    keys.fkey(scan::F4).keys({13});
    keys.fkey(scan::F1).keys({13});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(keys.bells, 0);
    EXPECT_EQ(code.language, 6);
    for (int n = 19; n <= 178; ++n)
        EXPECT_EQ(hex(memory_word(unsigned(n))), hex(pager[std::size_t(n)])) << n;
    for (int n = 179; n <= 223; ++n)
        EXPECT_EQ(hex(memory_word(unsigned(n))), hex(pager[std::size_t(n)])) << n;
    for (int n = 237; n <= 255; ++n)
        EXPECT_EQ(hex(memory_word(unsigned(n))), hex(pager[std::size_t(n)])) << n;
    EXPECT_EQ(hex(memory_word(236)), "0xF5AA");
    EXPECT_EQ(hex(memory_word(9)), "0x1357");
    EXPECT_EQ(hex(memory_word(13)), "0x0136");
    EXPECT_EQ(hex(memory_word(8)), "0x60BA");
    EXPECT_EQ(hex(memory_word(232)), "0x5AA5");
}

TEST_F(Operations, OtaBitWrittenOverTheOtherBitsOfWord236) {
    plug();
    Words pager = default_written_image();
    pager[236] = 0xF5AA;
    load(pager);
    keys.fkey(scan::F4).keys({13});
    keys.before_key = [](std::size_t taken) {
        if (taken == 3) ota = 1; // as the OTA field would after the read
    };
    keys.fkey(scan::F1).keys({13});
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(hex(memory_word(236)), "0xF7AA");
}

// A key without an ASCII code dismisses the message whole: its scan code
// (here 0x0F, which is also Ctrl+O, the jump to the language field) never
// reaches the form.
// Keys typed while an operation runs (a key during "Please Wait", F1 typed
// again) are dropped before its closing message: the message stays until a
// key typed after it, and no further operation runs.
struct TypedAhead {
    const char* name;
    int operation; // F1 or F4
    std::string message;
    std::vector<unsigned> waits;
};

void PrintTo(const TypedAhead& t, std::ostream* os) {
    *os << t.name;
}

class KeysTypedDuringAnOperation : public Operations,
                                   public ::testing::WithParamInterface<TypedAhead> {};

TEST_P(KeysTypedDuringAnOperation, AreDroppedBeforeItsClosingMessage) {
    const TypedAhead& t = GetParam();
    plug(0x378, false); // no pager: both operations end in their error message
    keys.fkey(t.operation).typed_during_wait({'x', 0, scan::F1, 0, scan::F4, 27}).keys({'q'});
    ASSERT_TRUE(run_with_message_at(2).script_ran_out);
    expect_message(t.message, 12, t.operation == scan::F1 ? 12 : 7);
    EXPECT_EQ(keys.taken, 3u) << "the operation's key, and the one after its message";
    EXPECT_EQ(keys.delays, t.waits) << "one operation ran, no other";
    EXPECT_EQ(keys.bells, 1);
    expect_closed();
}

INSTANTIATE_TEST_SUITE_P(Operations, KeysTypedDuringAnOperation,
                         ::testing::Values(TypedAhead{"write", scan::F1, write_error, {2000, 2000}},
                                           TypedAhead{"read", scan::F4, read_error, {2000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, DismissingKeyIsDiscardedWhole) {
    plug();
    keys.fkey(scan::F1).fkey(scan::ShiftTab);
    ASSERT_TRUE(run().script_ran_out);
    EXPECT_EQ(field_at_cursor(), 1);
}

// Wherever F1 or F4 is pressed, the cursor comes back on field 1.
TEST_F(Operations, CursorReturnsToField1FromAnyField) {
    plug();
    std::vector<int> field_at_key;
    keys.before_key = [&](std::size_t) { field_at_key.push_back(field_at_cursor()); };
    keys.keys({15}).fkey(scan::F1).keys({13}); // Ctrl+O: the language field
    keys.keys({16}).fkey(scan::F4).keys({13}); // Ctrl+P: the unread-alert field
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_EQ(field_at_key.size(), 9u);
    EXPECT_EQ(field_at_key[1], 9);  // F1 pressed here
    EXPECT_EQ(field_at_key[4], 1);  // next key after the write
    EXPECT_EQ(field_at_key[5], 13); // F4 pressed here
    EXPECT_EQ(field_at_key[8], 1);  // next key after the read
    EXPECT_EQ(keys.bells, 0);
}

} // namespace
} // namespace pager::test
