// The commands in the process, on the simulated adapter and 93C66: the image
// `program` writes against the form's F4 + edits + F1 on the same pager, only
// the differing words written, the checks made before the port is touched,
// the power-up wait and the idle lines, backups and their folder, the batch
// file names and the CSV fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "commands/files.h"
#include "commands/log.h"
#include "harness.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/program_end.h"
#include "sim/backend.h"
#include "sim/eeprom93c66.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

namespace fs = std::filesystem;

// A scratch folder of the test's own, with XDG_STATE_HOME pointed into it.
class Scratch {
  public:
    // mkdtemp writes the folder's final name over the X characters, so the template has to be a
    // writable array. The environment override is an optional because its value needs dir_, which
    // is known only after that call.
    Scratch() {
        char tmpl[] = "/tmp/pagerprog-commands-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        state_.emplace("XDG_STATE_HOME", dir_ + "/state");
    }
    // The override goes first, while the folder it names still exists. remove_all takes an error
    // code so that a failed removal does not throw out of a destructor.
    ~Scratch() {
        state_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Where the program puts backups when XDG_STATE_HOME is the state folder above. Nothing here
    // creates it: the tests rely on the program making it, or put a file or a link in its way.
    std::string backups() const { return dir_ + "/state/pagerprog/backups"; }
    // A folder that does not exist sets ec and counts as 0, so a test can ask for "no backup"
    // without knowing whether the folder was made. Entries are counted whatever they are, a
    // symbolic link included.
    std::size_t backup_count() const {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(backups(), ec); !ec && it != fs::directory_iterator();
             ++it)
            ++n;
        return n;
    }
    // Replaces the file if it is there, which the tests use to change a profile between runs. The
    // stream is a temporary, closed at the end of the statement, so the text is on disk before the
    // command opens it.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
    }

  private:
    std::string dir_;
    std::optional<ScopedEnv> state_;
};

// The simulated adapter and a pager's memory, attached for each pager; the
// power-up wait recorded, the terminal's answers scripted.
class TestWorld final : public CommandWorld {
  public:
    TestWorld() { attach_memory(); }
    // Notes the pager's index and makes the simulated adapter the port. The empty string means
    // success; the tests take attaches == 0 as proof that a command stopped before it reached the
    // port.
    std::string attach(unsigned index) override {
        ++attaches;
        indices.push_back(index);
        set_ports(&sim);
        return {};
    }
    // The data lines are copied before the port is taken away, so a test can tell in which state
    // the pager was left.
    bool detach() override {
        data_at_detach = sim.data();
        set_ports(nullptr);
        return true;
    }
    // Returns at once: time does not pass here. It keeps the length asked for and the state of the
    // data lines during the wait, which is when the pager is powered but must not yet see an
    // instruction.
    void wait_ms(unsigned ms) override {
        waits.push_back(ms);
        data_at_wait = sim.data();
        cycles_at_wait = memory->cycles_completed();
    }
    std::time_t now() override { return 1766392200; } // 2025-12-22 08:30:00 UTC
    bool can_ask() override { return terminal; }
    // Hands out the scripted answers front to back and notes each question, also one that gets no
    // answer. With the script used up it returns nullopt, which the commands take as the end of
    // input.
    std::optional<std::string> ask(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) return std::nullopt;
        std::string a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool err_is_terminal() override { return err_terminal; }

    // Puts a chip with the given faults on the bus over the same store, so words loaded earlier
    // stay in place when a test swaps a good chip for a faulty one. The assignment destroys the
    // old chip, so the adapter has to be pointed at the new one straight after.
    void attach_memory(EepromFaults faults = {}) {
        memory = std::make_unique<Eeprom93C66>(store.data(), std::move(faults));
        sim.attach(memory.get());
    }
    // Reads the chip's words directly rather than over the simulated bus, so the check does not
    // depend on the read code under test.
    Words words() const {
        Words w{};
        for (unsigned n = 0; n < hw::words; ++n)
            w[n] = memory->word(n);
        return w;
    }
    // Sets the words behind the bus and adds nothing to cycles_completed(), so the write counts in
    // the tests are the command's own.
    void load(const Words& w) {
        for (unsigned n = 0; n < hw::words; ++n)
            memory->load(n, std::uint16_t(w[n]));
    }

    // The chip is given a pointer to these bytes. They are declared before it and so destroyed
    // after it.
    std::array<std::uint8_t, hw::bytes> store{};
    SimAdapter sim;
    std::unique_ptr<Eeprom93C66> memory;
    int attaches = 0;
    std::vector<unsigned> indices;
    std::vector<unsigned> waits;
    // data_at_detach starts at 0xFF, not 0, so that a detach that never happened cannot pass for
    // lines left idle at 0x00.
    std::uint8_t data_at_wait = 0, data_at_detach = 0xFF;
    std::uint64_t cycles_at_wait = 0;
    bool terminal = false;
    bool err_terminal = false;
    std::vector<std::string> answers, questions;
};

struct Result {
    int status;
    std::string out, err;
};

// `adjust` sets what the command line cannot say yet.
Result run_cmd(const std::vector<std::string>& args, CommandWorld& world,
               const std::function<void(Options&)>& adjust = {}) {
    // Runs one command line from parsing to exit status, with stdout and stderr caught in
    // temporary files. The arguments are expected to parse: tests of refused options call
    // parse_options themselves.
    ParseResult parsed = parse_options(args);
    EXPECT_EQ(parsed.error, "");
    if (adjust) adjust(parsed.options);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r{0, {}, {}};
    // A command ended by a signal leaves by throwing ProgramExit. Catching it here keeps its
    // status and still lets the code below collect what was printed before the end.
    try {
        r.status = run_command(parsed.options, world, out, err);
    } catch (const ProgramExit& e) {
        r.status = e.status;
    }
    // Both files are read from the start in blocks, so output longer than the buffer is kept
    // whole. fclose also deletes a file made by tmpfile.
    for (auto [f, s] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(f);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s->append(buf, n);
        std::fclose(f);
    }
    return r;
}

// A pager that the form's F1 programmed with its defaults, whose words the
// form does not own hold a pattern.
Words patterned_pager() {
    // Builds the image in the program's global eeprom, as the form does, and copies it out. The
    // globals are reset before, so that an earlier test leaves no trace, and again at the end, so
    // that the code under test does not start with this image already in them.
    reset_all();
    fill_image();
    put_greeting_block();
    Words w{};
    for (unsigned n = 0; n < hw::words; ++n)
        w[n] = eeprom[n] & 0xFFFF;
    // Words 179 to 223 get values that differ from one another, since the multiplier is odd: word
    // 179 is 0xA075. A program that cleared, moved or rewrote them would be noticed.
    for (unsigned n = 179; n < 224; ++n)
        w[n] = (0x9E37 * n) & 0xFFFF;
    // The same for the words after the greeting block, from 237 to the end; word 237 becomes
    // 0xD782.
    for (unsigned n = 237; n < hw::words; ++n)
        w[n] = (0x7F4A * n) & 0xFFFF;
    // The OTA bit starts off while other bits of the word are set, so a test that turns OTA on can
    // see whether the rest of the word survives.
    w[word::ota] = 0x5C71 & ~ota_bit; // the pager's own flags around the OTA bit
    reset_all();
    return w;
}

// Each test gets a new folder and a new world holding its own memory and records. ProgramTest adds
// the form's side, its scripted keys and its own adapter, which only the comparison with the form
// uses.
class CommandsTest : public ProgramTest {
  protected:
    Scratch scratch;
    TestWorld world;
};

// Sets the same pager twice, once through the form's keys and once through a profile, and compares
// all the words. The form is the reference here: a change to either path that alters a single word
// fails.
TEST_F(CommandsTest, ProgramWritesWhatTheFormsF4EditsAndF1Write) {
    const Words pager = patterned_pager();

    // The form: F4, then each field set by its keys, then F1.
    world.load(pager);
    // The form runs on the fixture's adapter while the memory is the world's, so both halves of
    // the test work on one chip and world.words() reads either result.
    sim.emplace();
    sim->attach(world.memory.get());
    set_ports(&*sim);
    // F4 reads the pager first, so the edits below start from its settings and not from the form's
    // defaults. The control keys are sent as the letter's place in the alphabet: Ctrl+B is 2,
    // Ctrl+P is 16.
    keys.fkey(scan::F4).keys({13});
    keys.text("1234567").keys({13});                    // address A
    keys.keys({2}).text("8").keys({13});                // Ctrl+B: address B = 8
    keys.keys({5}).text("2097151").keys({13});          // Ctrl+E: address E
    keys.keys({6, ' ', ' '});                           // Ctrl+F: baud 1200 -> 2400 -> 512
    keys.keys({8, ' '});                                // Ctrl+H: polarity Negative
    keys.keys({15, ' ', ' ', ' '});                     // Ctrl+O: language -> Spanish
    keys.keys({10, ' '});                               // Ctrl+J: date DD-MM-YY
    keys.keys({11, ' ', ' '});                          // Ctrl+K: lockout 60 Seconds
    keys.keys({12, ' ', ' '});                          // Ctrl+L: call type All numeric
    keys.keys({16, ' '});                               // Ctrl+P: unread alert off
    keys.keys({14, ' ', 13}).text("SITE 7").keys({13}); // Ctrl+N: OTA on; greeting
    keys.fkey(scan::F1).keys({13});
    // The form has no end of its own in this script. Running out of keys ends it, and that is the
    // expected way out: an earlier end would mean that some edits were never typed.
    ASSERT_TRUE(run_until_end([] { pager_main(); }).script_ran_out);
    // Copied out now, because the same chip is loaded with the original words again for the second
    // half.
    const Words by_form = world.words();
    // Shows that F1 really wrote a valid image; otherwise two untouched memories could agree below
    // and prove nothing.
    ASSERT_EQ(by_form[word::marker], valid_marker);
    set_ports(nullptr);

    // The command, on the same pager as it was.
    world.load(pager);
    // The same settings as the keys above, by name. A setting added to one side must be added to
    // the other.
    scratch.write("site.profile", "address_a = 1234567\naddress_b = 8\naddress_e = 2097151\n"
                                  "baud_rate = 512\npolarity = Negative\nlanguage = Spanish\n"
                                  "date_format = DD-MM-YY\nlockout = 60 Seconds\n"
                                  "call_type = All numeric\nunread_alert = Disable\n"
                                  "ota = Enable\ngreeting = SITE 7\n");
    Result r = run_cmd({"program", scratch.path("site.profile"), "--simulate"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    const Words by_program = world.words();
    for (unsigned n = 0; n < hw::words; ++n)
        EXPECT_EQ(by_program[n], by_form[n]) << "word " << n;
    // The comparison above would pass if both paths spoiled these words in the same way, so they
    // are also held against the original pager.
    for (unsigned n = 179; n < 224; ++n)
        EXPECT_EQ(by_program[n], pager[n]) << "unowned word " << n;
    // Only the OTA bit may change in this word; the pager's other flags stay.
    EXPECT_EQ(by_program[word::ota], (pager[word::ota] | ota_bit));
}

// Counts completed write cycles to prove which words went out, while verification still covers all
// 256. The three runs share one starting count, so the expected totals are 3, then 3 again, then
// 4.
TEST_F(CommandsTest, ProgramWritesOnlyTheWordsThatDifferAndVerifiesAll) {
    const Words pager = patterned_pager();
    world.load(pager);
    scratch.write("p", "greeting = HELLO\n");
    // The count is taken after the pager is loaded; the checks use the difference from here.
    const std::uint64_t before = world.memory->cycles_completed();
    Result r = run_cmd({"program", scratch.path("p"), "--simulate"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    // "HELLO" against 16 blanks: words 224 to 226.
    EXPECT_EQ(world.memory->cycles_completed() - before, 3u);
    EXPECT_NE(r.out.find("programmed, address A 0, 3 words written, 256 verified"),
              std::string::npos)
        << r.out;
    // Again: nothing differs, nothing is written.
    r = run_cmd({"program", scratch.path("p"), "--simulate", "--no-backup"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(world.memory->cycles_completed() - before, 3u);
    EXPECT_NE(r.out.find(", 0 words written"), std::string::npos) << r.out;
    // One letter more: only word 226 ("O " to "OS") differs.
    scratch.write("p", "greeting = HELLOS\n");
    r = run_cmd({"program", scratch.path("p"), "--simulate", "--no-backup"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(world.memory->cycles_completed() - before, 4u);
    EXPECT_NE(r.out.find(", 1 word written, 256 verified"), std::string::npos) << r.out;
}

// Power must be up and the bus lines quiet for the whole wait, before a first instruction can
// reach the memory. One pager means exactly one wait, of 2000 ms.
TEST_F(CommandsTest, EachPagerIsPoweredAndWaitedForBeforeItsFirstInstruction) {
    world.load(patterned_pager());
    Result r = run_cmd({"read", "--simulate"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(world.waits, (std::vector<unsigned>{2000}));
    EXPECT_EQ(world.data_at_wait, 0xF0); // upper lines up, CS, SK and DI low
    // On detach the upper lines are down too, so nothing is left driven on the pager.
    EXPECT_EQ(world.data_at_detach, 0x00);
    EXPECT_NE(r.out.find("address_a = 0\n"), std::string::npos) << r.out;
}

// A blank pager has no marker, so its words cannot be read as settings. Without --force the
// command ends with 3 and writes nothing; with it, the owned words are filled from the start
// settings and the profile, and the others stay 0xFFFF.
TEST_F(CommandsTest, ABlankPagerIsRefusedUnlessForcedAndKeepsItsWordsWhenForced) {
    world.load([] {
        Words w;
        w.fill(0xFFFF);
        return w;
    }());
    scratch.write("p", "address_a = 1000000\n");
    Result r = run_cmd({"program", scratch.path("p"), "--simulate"}, world);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("holds no settings (word 12 is 0xFFFF, not 0x5AA5)"), std::string::npos)
        << r.err;
    EXPECT_EQ(world.memory->cycles_completed(), 0u);
    // A blank memory holds nothing to keep: no file, and a line says so.
    EXPECT_EQ(scratch.backup_count(), 0u);
    EXPECT_NE(r.err.find("blank pager: nothing to keep"), std::string::npos) << r.err;

    r = run_cmd({"program", scratch.path("p"), "--simulate", "--force"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    const Words w = world.words();
    EXPECT_EQ(w[word::marker], valid_marker);
    EXPECT_EQ(unpack_address(w[0], w[1]), 1000000u);
    for (unsigned n = 179; n < 224; ++n)
        EXPECT_EQ(w[n], 0xFFFFu) << n;
    // The form's start settings for the rest, as after a rejected F4.
    EXPECT_EQ(w[word::spf], 0x00B8u);
    // Two spaces: the greeting the profile does not give is blank, not left at 0xFFFF.
    EXPECT_EQ(w[word::greeting], 0x2020u);
}

// One command line that must be turned down early. extra is appended to the program command, and
// says is a fragment of the single error line.
struct Refusal {
    const char* name;
    std::string profile;
    std::vector<std::string> extra;
    bool terminal;
    int status;
    std::string says;
};

// These tests do not use the form's fixture, so they reset the program's globals themselves;
// otherwise the outcome could depend on the test that ran before.
class CommandRefusal : public ::testing::TestWithParam<Refusal> {
  protected:
    void SetUp() override { reset_all(); }
};

// The refusal has to come before the adapter is attached and before a question is put, so a user
// is not asked to connect a pager for a batch that cannot run. Exactly one newline in stderr means
// exactly one message.
TEST_P(CommandRefusal, BeforeThePortIsTouched) {
    Scratch scratch;
    TestWorld world;
    world.terminal = GetParam().terminal;
    scratch.write("p", GetParam().profile);
    std::vector<std::string> args{"program", scratch.path("p"), "--simulate"};
    for (const auto& a : GetParam().extra)
        args.push_back(a);
    Result r = run_cmd(args, world);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(world.attaches, 0);
    EXPECT_TRUE(world.questions.empty());
}

// The batch limit is tested at its edge. From 2097000 in steps of 8, pager 19 gets 2097144, which
// still fits, and pager 20 gets 2097000 + 19 * 8 = 2097152, one past the last address. The whole
// range is checked up front, so the first 19 are not programmed either.
std::vector<Refusal> refusals() {
    return {
        {"bad_line", "address_a = 8\nbaud_rate = fast\n", {}, false, 2, "/p:2: baud_rate: 'fast'"},
        {"bad_set", "address_a = 8\n", {"--set", "ota=maybe"}, false, 2, "--set ota: 'maybe'"},
        {"batch_beyond_the_last_address",
         "address_a = 2097000\n",
         {"--count=20", "--step=8"},
         true,
         2,
         "pager 20 of the batch would get address 2097152, beyond 2097151"},
        {"batch_without_address_a",
         "language = English\n",
         {"--count=2", "--step=8"},
         true,
         2,
         "has none; add address_a"},
        {"batch_from_address_0",
         "address_a = 0\n",
         {"--count=2", "--step=8"},
         true,
         2,
         "it is 0 (not used)"},
        {"batch_without_terminal",
         "address_a = 8\n",
         {"--count=2", "--step=8"},
         false,
         2,
         "asks on the terminal before each pager, and there is none"},
    };
}

// The names become part of the test names, which is why they use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Program, CommandRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two pagers are programmed and q answers the third question. Each attached pager gets the next
// index and address, and each one done adds a row to the log; the pager that was never connected
// gets neither.
TEST_F(CommandsTest, ABatchAsksForEachPagerAndCountsTheAddressUp) {
    world.load(patterned_pager());
    world.terminal = true;
    world.answers = {"", "", "q"};
    scratch.write("p", "address_a = 100\n");
    scratch.write("log.csv", "time,index,address_a,result,backup\n"); // made by an earlier run
    Result r = run_cmd({"program", scratch.path("p"), "--simulate", "--count=3", "--step=8",
                        "--log=" + scratch.path("log.csv")},
                       world);
    EXPECT_EQ(r.status, 1) << r.err; // stopped before its last pager
    EXPECT_EQ(world.questions, (std::vector<std::string>{
                                   "Connect pager 1 of 3 and press Enter (q to stop)",
                                   "Connect pager 2 of 3 and press Enter (q to stop)",
                                   "Connect pager 3 of 3 and press Enter (q to stop)",
                               }));
    EXPECT_EQ(world.indices, (std::vector<unsigned>{1, 2}));
    // Both rounds wrote to one simulated chip, so it holds the second pager's address, 100 + 8.
    EXPECT_EQ(unpack_address(world.words()[0], world.words()[1]), 108u); // the same pager twice
    EXPECT_NE(r.out.find("batch: 2 of 3 pagers programmed, 0 failed, 1 not done"),
              std::string::npos)
        << r.out;
    std::ifstream log(scratch.path("log.csv"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);)
        lines.push_back(l);
    // The header that was there and two rows: the header is not written again, and the stopped
    // pager leaves no row.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "time,index,address_a,result,backup");
    EXPECT_EQ(lines[1].rfind("2025-12-22T08:30:00Z,1,100,ok," + scratch.backups() + "/", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("2025-12-22T08:30:00Z,2,108,ok,", 0), 0u) << lines[2];
}

// --first=K resumes a batch: pagers K to N, each with the address, the
// index (for the back end's file and the log) and the question of the whole
// batch; --step left out is the site's 8. Stopped by q or the end of input
// before its last pager, a batch ends with 1 and names the --first that goes
// on from there.
TEST_F(CommandsTest, ABatchResumesAtPagerKAndAStoppedOneSaysWhereToGoOn) {
    // The address depends on the pager's place in the whole batch, not in the resumed part: with
    // --first=3 the first one gets 100 + 2 * 8 = 116, and with --step=100 --first=5 it gets 100 +
    // 4 * 100 = 500. The summary counts only the pagers from K on, so stopping at 3 of 5 after
    // --first=2 is 1 of 4 done and 3 not done.
    scratch.write("p", "address_a = 100\n");
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::vector<std::string> answers;
        int status;
        std::vector<unsigned> indices;
        std::vector<std::string> asked; // "K of N"
        std::string summary, err;
        std::vector<std::string> log; // index,address_a of each line
    } const cases[] = {
        {"resumed at 3 of 5",
         {"--count=5", "--first=3"},
         {"", "", ""},
         0,
         {3, 4, 5},
         {"3 of 5", "4 of 5", "5 of 5"},
         "batch from pager 3 of 5: 3 of 3 pagers programmed, 0 failed, 0 not done",
         "",
         {"3,116", "4,124", "5,132"}},
        {"resumed at the last",
         {"--count=5", "--step=100", "--first=5"},
         {""},
         0,
         {5},
         {"5 of 5"},
         "batch from pager 5 of 5: 1 of 1 pagers programmed, 0 failed, 0 not done",
         "",
         {"5,500"}},
        {"q at the second of a resumed batch",
         {"--count=5", "--first=2"},
         {"", "q"},
         1,
         {2},
         {"2 of 5", "3 of 5"},
         "batch from pager 2 of 5: 1 of 4 pagers programmed, 0 failed, 3 not done",
         "pagerprog: stopped at pager 3 of 5; to go on, add --first=3 to the same command\n",
         {"2,108"}},
        {"end of input at the first",
         {"--count=2"},
         {},
         1,
         {},
         {"1 of 2"},
         "batch: 0 of 2 pagers programmed, 0 failed, 2 not done",
         "pagerprog: stopped at pager 1 of 2; to go on, add --first=1 to the same command\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since the indices, questions and answers pile up in it. The
        // folder is shared, and the case's name keeps the logs apart.
        TestWorld w;
        w.load(patterned_pager());
        w.terminal = true;
        w.answers = c.answers;
        const std::string log = scratch.path(std::string(c.name) + ".csv");
        std::vector<std::string> args{"program", scratch.path("p"), "--simulate", "--no-backup",
                                      "--log=" + log};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = run_cmd(args, w);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(w.indices, c.indices);
        std::vector<std::string> asked;
        // Cuts "K of N" out of the question: from the end of "Connect pager " to the start of "
        // and press".
        for (const std::string& q : w.questions)
            asked.push_back(q.substr(std::string("Connect pager ").size(),
                                     q.find(" and press") - std::string("Connect pager ").size()));
        EXPECT_EQ(asked, c.asked);
        EXPECT_NE(r.out.find(c.summary + "; logged in " + log + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
        std::ifstream in(log);
        std::vector<std::string> rows;
        std::string l;
        std::getline(in, l); // the header
        while (std::getline(in, l)) {
            // Keeps the second and third columns of the row. a is where the second starts, and the
            // inner finds lead to the comma that ends the third, so a row for pager 3 becomes
            // "3,116".
            const std::size_t a = l.find(',') + 1;
            rows.push_back(l.substr(a, l.find(',', l.find(',', a) + 1) - a));
        }
        EXPECT_EQ(rows, c.log);
    }
}

// A backup's name is made from the time in UTC and the address in words 0 and 1. The second one
// has the same time and address but other words, so it must get the suffix -2 instead of replacing
// the first.
TEST_F(CommandsTest, BackupsAreNamedByTimeAndAddressAndNeverOverwritten) {
    Words w = patterned_pager();
    const AddressPair a = pack_address(1234567);
    w[0] = a.hi;
    w[1] = a.lo;
    std::string first, second;
    ASSERT_EQ(save_backup(w, 1766392200, first), "");
    // Flips one bit in each byte of a word that is not part of the address, so the name would be
    // the same while the content is not.
    w[100] ^= 0x0101; // the pager changed since: a backup of its own
    ASSERT_EQ(save_backup(w, 1766392200, second), "");
    EXPECT_EQ(first, scratch.backups() + "/20251222-083000Z-A1234567.bin");
    EXPECT_EQ(second, scratch.backups() + "/20251222-083000Z-A1234567-2.bin");
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // A backup can be read and written by its owner only, and its folder is open to the owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 512);
    ASSERT_EQ(::stat(scratch.backups().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Words back{};
    const auto loaded = load_image(second, back);
    // On a failed load the refusal's text becomes the value compared, so the test output says why.
    ASSERT_EQ(loaded ? loaded->line : "", "");
    EXPECT_EQ(back, w);
    // A blank pager's words 0 and 1 hold no address: the name says so.
    Words blank;
    blank.fill(0xFFFF);
    std::string third;
    ASSERT_EQ(save_backup(blank, 1766392200, third), "");
    EXPECT_EQ(third, scratch.backups() + "/20251222-083000Z-Anone.bin");
}

// The newest backup is named as holding the memory only while it is a copy
// no run changes: a file of ours, regular, with no second name.
TEST_F(CommandsTest, ABackupIsKeptOnlyWhileNothingElseCanChangeIt) {
    // Each case saves a backup, changes how the file is held, and saves the same words again. If
    // the existing file still counts as a copy, held is set and its path is returned with no new
    // file; if not, a second file is written and named.
    Words w = patterned_pager();
    const AddressPair a = pack_address(1234567);
    w[0] = a.hi;
    w[1] = a.lo;
    // A date far after the one the test passes, in the same name format, so this file sorts last
    // among the backups.
    const std::string newest = "/20991231-235959Z-A1234567.bin";
    struct Case {
        const char* name;
        // Alters the file in place of an outside hand. It gets the backup's full path and must
        // leave an entry under that name, because the second save looks there.
        std::function<void(const std::string& backup)> make;
        bool kept;
    } const cases[] = {
        {"a plain copy", [](const std::string&) {}, true},
        {"with a second name elsewhere",
         [&](const std::string& b) { fs::create_hard_link(b, scratch.path("elsewhere.bin")); },
         false},
        {"a symbolic link to a copy",
         [&](const std::string& b) {
             // The content is moved away and a link put under the old name. Reading through the
             // link would give the same 512 bytes, so only the kind of the file tells the cases
             // apart.
             fs::rename(b, scratch.path("target.bin"));
             fs::create_symlink(scratch.path("target.bin"), b);
         },
         false},
        {"another user's",
         [](const std::string& b) {
             // Only root can give a file away. For another user the case changes nothing and the
             // file stays the user's own, which is why its expected result depends on the user id
             // too.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(b.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() != 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers would change both the count below and which file is the newest. The folder
        // goes as a whole, and the two files made outside it go one by one.
        fs::remove_all(scratch.backups());
        for (const char* f : {"elsewhere.bin", "target.bin"})
            fs::remove(scratch.path(f));
        std::string first;
        ASSERT_EQ(save_backup(w, 1766392200, first), "");
        // The newest by its name, so that it is the one looked at.
        fs::rename(first, scratch.backups() + newest);
        c.make(scratch.backups() + newest);
        std::string path;
        bool held = false;
        ASSERT_EQ(save_backup(w, 1766392200, path, &held), "");
        EXPECT_EQ(held, c.kept);
        EXPECT_EQ(path == scratch.backups() + newest, c.kept) << path;
        // One entry when the old backup was accepted, two when a new one was written beside it.
        // The link and the file without the user's ownership still count as entries.
        EXPECT_EQ(scratch.backup_count(), c.kept ? 1u : 2u);
    }
}

// If the link were followed, the pager's content would land in a folder of someone else's
// choosing. The save must fail with a message, leave the path empty, and create nothing behind the
// link.
TEST_F(CommandsTest, ABackupFolderThatIsALinkIsNotFollowed) {
    fs::create_directories(scratch.path("state"));
    fs::create_directories(scratch.path("elsewhere"));
    fs::create_directory_symlink(scratch.path("elsewhere"), scratch.path("state/pagerprog"));
    std::string path;
    const std::string e = save_backup(patterned_pager(), 1766392200, path);
    EXPECT_NE(e.find("is not a folder (a link or a file?)"), std::string::npos) << e;
    EXPECT_EQ(path, "");
    EXPECT_TRUE(fs::is_empty(scratch.path("elsewhere")));
}

// A plain file blocks the backup folder. For read the backup is a side product: the settings are
// still printed and the image still saved, and the failure shows as exit status 1 and a single
// line.
TEST_F(CommandsTest, ABackupThatCannotBeWrittenIsOneLineAtTheEndNotALostRead) {
    fs::create_directories(scratch.path("state"));
    std::ofstream(scratch.path("state/pagerprog")) << "a file where the folder belongs";
    world.load(patterned_pager());
    Result r = run_cmd({"read", "--simulate", "--quiet", "-o", scratch.path("image.bin")}, world);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("address_a = 0\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(scratch.path("image.bin")));
    ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("pagerprog: no backup: ", 0), 0u) << r.err;
}

// The bar is drawn on stderr with carriage returns, so it needs a terminal there, and --quiet
// turns it off even then. stdout stays free of it, so that output can be piped.
TEST_F(CommandsTest, ProgressShowsEachPhaseAndTheWordsDoneOnATerminalOnly) {
    world.load(patterned_pager());
    world.err_terminal = true;
    Result r = run_cmd({"verify", "--simulate", "--no-backup", scratch.path("none")}, world);
    EXPECT_EQ(r.status, 1); // no such image: nothing to show yet
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;

    scratch.write("p", "greeting = HI\n");
    r = run_cmd({"program", scratch.path("p"), "--simulate", "--no-backup"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    // The greeting "HI" changes one word, hence 1/1 for the write, while read and verify go over
    // all 256. The read is also caught halfway, at 128, which shows that the bar moves and is not
    // drawn only when done.
    for (const char* part : {"\rpower-up wait", "\rread           [", "] 128/256",
                             "\rwrite          [################################] 1/1",
                             "\rverify         [################################] 256/256"})
        EXPECT_NE(r.err.find(part), std::string::npos) << part;
    // The last four characters return to the start of the line and erase it, so whatever is
    // printed next does not mix with the bar.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K"); // the bar is gone at the end
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;

    r = run_cmd({"program", scratch.path("p"), "--simulate", "--no-backup", "--quiet"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    world.err_terminal = false;
    r = run_cmd({"program", scratch.path("p"), "--simulate", "--no-backup"}, world);
    EXPECT_EQ(r.err, "");
}

// verify FILE: the pager against an image or a profile's settings
// ------------------------------------------------------------------------

TEST(VerifyFile, IsAnImageByItsNameOrSizeElseAProfile) {
    // The same verify command takes either kind of file, so the choice must not depend on whether
    // the file is any good. A known image ending decides at once, in either case of letters and
    // even when the file is missing; a name with no ending is an image only at exactly 512 bytes.
    Scratch scratch;
    struct Case {
        const char* name;
        std::size_t bytes; // written unless npos
        bool image;
    } const cases[] = {
        {"pager.bin", 40, true}, // refused later as an image, not read as a profile
        {"PAGER.BIN", std::string::npos, true},
        {"dump.hex", 1400, true},
        {"dump.IHX", 1400, true},
        {"dump.s19", 1500, true},
        {"dump.mot", 1500, true},
        {"dump", 512, true},
        {"dump", 511, false},
        {"dump", 513, false},
        {"site.profile", 512, false},
        {"site.txt", 300, false},
        {"missing", std::string::npos, false},
        {"bin", 300, false},
        {"site.bin.profile", 512, false},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.path(c.name);
        // Several cases use the name "dump" with different sizes, and the missing ones must really
        // be missing.
        std::filesystem::remove(path);
        if (c.bytes != std::string::npos) scratch.write(c.name, std::string(c.bytes, 'x'));
        EXPECT_EQ(is_image_file(path), c.image) << c.name << " of " << c.bytes;
    }
    // A folder is neither kind of image, whatever size the system reports for it.
    fs::create_directory(scratch.path("folder"));
    EXPECT_FALSE(is_image_file(scratch.path("folder")));
}

// A pager the form programmed with English, no lockout and no greeting.
struct SettingsCase {
    // One profile held against the default pager. out is compared whole, so a change in the
    // wording or the order of the lines fails, while err_starts fixes only the start of the single
    // error line.
    const char* name;
    std::string profile;
    std::vector<std::string> sets;
    int status;
    std::string out;        // all of stdout
    std::string err_starts; // after "pagerprog: ", empty for none
};

class VerifySettings : public ::testing::TestWithParam<SettingsCase> {
  protected:
    void SetUp() override { reset_all(); }
};

// Only the settings a profile gives are compared. The status tells the outcomes apart: 0 for
// equal, 3 for a difference found on the pager, 2 for a profile or --set that cannot be used.
TEST_P(VerifySettings, ComparesTheSettingsTheProfileGives) {
    Scratch scratch;
    TestWorld world;
    world.load(patterned_pager());
    const Words before = world.words();
    const SettingsCase& c = GetParam();
    scratch.write("site.profile", c.profile);
    // The overrides are put straight into the parsed options, so they take part in the comparison
    // without going through the command line.
    Result r = run_cmd({"verify", scratch.path("site.profile"), "--simulate", "--no-backup"}, world,
                       [&](Options& o) { o.sets = c.sets; });
    EXPECT_EQ(r.status, c.status) << r.err;
    // The scratch folder out of the file's name.
    for (std::string* s : {&r.out, &r.err})
        for (std::size_t at; (at = s->find(scratch.path(""))) != std::string::npos;)
            s->erase(at, scratch.path("").size());
    EXPECT_EQ(r.out, c.out);
    if (c.err_starts.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.err.rfind("pagerprog: " + c.err_starts, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The memory is compared in full, including the cases that end with a difference.
    EXPECT_EQ(world.words(), before); // verify writes nothing
    // A profile refused (bad input) is refused before the port is touched.
    EXPECT_EQ(world.attaches == 0, c.status == 2) << world.attaches;
}

// A --set value counts as given and replaces the profile's own, so it can both cause a difference
// and remove one, and it can supply the only setting of a file that has none. In two_differ four
// settings are given: ota matches and gets no line, the other three are listed with both values.
std::vector<SettingsCase> settings_cases() {
    return {
        {"all_given_equal",
         "address_a = 0\nlanguage = English\nlockout = Disable\n",
         {},
         0,
         "the pager holds the settings of site.profile (3 of 15 given)\n",
         ""},
        // Nothing to compare is no match, whatever the file holds instead.
        {"none_given", "# nothing yet\n\n", {}, 2, "", "site.profile gives no setting"},
        {"empty", "", {}, 2, "", "site.profile gives no setting"},
        {"only_a_byte_order_mark", "\xEF\xBB\xBF", {}, 2, "", "site.profile gives no setting"},
        {"none_given_but_set",
         "# the site's language only\n",
         {"language=English"},
         0,
         "the pager holds the settings of site.profile (1 of 15 given)\n",
         ""},
        {"two_differ",
         "address_a = 1234567\nlanguage = Spanish\nota = Disable\ngreeting = \" HI\"\n",
         {},
         3,
         "address_a: pager 0, profile 1234567\nlanguage: pager English, profile Spanish\n"
         "greeting: pager , profile \" HI\"\n",
         "the pager differs from "},
        {"set_over_the_profile",
         "language = English\n",
         {"language=Portuguese"},
         3,
         "language: pager English, profile Portuguess\n",
         "the pager differs from "},
        {"set_making_it_equal",
         "language = Spanish\n",
         {"language=English"},
         0,
         "the pager holds the settings of site.profile (1 of 15 given)\n",
         ""},
        {"bad_set", "language = English\n", {"ota=maybe"}, 2, "", "--set ota: 'maybe'"},
        {"bad_line", "language = Klingon\n", {}, 2, "", "site.profile:1: language: 'Klingon'"},
    };
}

// The profiles' names appear in the test names, so a failing case can be run on its own.
INSTANTIATE_TEST_SUITE_P(Profiles, VerifySettings, ::testing::ValuesIn(settings_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The error line counts the differing settings against those given and ends in the command that
// would fix it. When --set took part, the hint must mention it, because the profile alone would
// not bring the pager to the compared state.
TEST_F(CommandsTest, VerifyOfAProfileSaysTheFixAndRefusesAPagerWithoutSettings) {
    world.load(patterned_pager());
    scratch.write("site.profile", "language = Spanish\nlockout = 30 Seconds\naddress_b = 8\n");
    Result r =
        run_cmd({"verify", scratch.path("site.profile"), "--simulate", "--no-backup"}, world);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "pagerprog: the pager differs from " + scratch.path("site.profile") +
                         " in 3 of the 3 settings it gives; to put them on it: pagerprog program " +
                         scratch.path("site.profile") + "\n");
    // language=English now equals the pager, so lockout and address_b are left: 2 of 3.
    r = run_cmd({"verify", scratch.path("site.profile"), "--simulate", "--no-backup"}, world,
                [](Options& o) { o.sets = {"language=English"}; });
    EXPECT_NE(r.err.find("in 2 of the 3 settings it gives; to put them on it: pagerprog program " +
                         scratch.path("site.profile") + " with the same --set\n"),
              std::string::npos)
        << r.err;

    // A pager without the marker is refused before a comparison: stdout stays empty instead of
    // listing differences against words that are no settings.
    Words blank;
    blank.fill(0xFFFF);
    world.load(blank);
    r = run_cmd({"verify", scratch.path("site.profile"), "--simulate", "--no-backup"}, world);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("holds no settings (word 12 is 0xFFFF, not 0x5AA5)"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// An image is compared word by word, and where both sides hold settings, these are listed first in
// plain terms. 21 words differ: the one with the language and twenty from 179 on. Without
// --verbose only the first 16 are listed.
TEST_F(CommandsTest, VerifyOfAnImageListsTheSettingsThenTheWordsThatDiffer) {
    const Words pager = patterned_pager();
    world.load(pager);
    Words image = pager;
    // Clears the language bits and sets those of Spanish, leaving the other settings packed in the
    // word as they are, so that exactly one setting differs.
    image[word::spf] = (pager[word::spf] & ~spf::language) | 0x3000; // Spanish
    for (unsigned n = 179; n < 199; ++n)
        image[n] = pager[n] ^ 0x0101; // twenty words the form does not own
    ASSERT_EQ(save_image(scratch.path("image.bin"), image), "");
    // Prints a word as the command is expected to. The error line below is cut from this text too,
    // so the format is fixed at both places.
    auto word_line = [&](unsigned n) {
        char b[64];
        std::snprintf(b, sizeof b, "word %u: pager 0x%04X, image 0x%04X\n", n, pager[n] & 0xFFFF,
                      image[n] & 0xFFFF);
        return std::string(b);
    };
    // The word with the language and the 15 words from 179 to 193 make the 16 shown; 194 to 198
    // are the 5 that are only counted.
    std::string first16 = word_line(word::spf);
    for (unsigned n = 179; n < 194; ++n)
        first16 += word_line(n);
    std::string all = first16;
    for (unsigned n = 194; n < 199; ++n)
        all += word_line(n);

    struct Case {
        bool verbose;
        std::string out;
    } const cases[] = {
        {false, "language: pager English, image Spanish\n" + first16 +
                    "... and 5 more differing words (--verbose lists them all)\n"},
        {true, "language: pager English, image Spanish\n" + all},
    };
    for (const Case& c : cases) {
        Result r = run_cmd({"verify", scratch.path("image.bin"), "--simulate", "--no-backup"},
                           world, [&](Options& o) { o.verbose = c.verbose; });
        EXPECT_EQ(r.status, 3);
        // The cuts in the next check rely on a word number of one digit: in "word 8: pager 0x" the
        // value starts at column 14, and the image's value at column 28.
        EXPECT_EQ(r.out, c.out) << "verbose " << c.verbose;
        // The error line is as it always was.
        EXPECT_EQ(r.err, "pagerprog: the pager differs from " + scratch.path("image.bin") +
                             " in 21 of 256 words (first: word 8 holds " +
                             word_line(8).substr(14, 6) + ", the image " +
                             word_line(8).substr(28, 6) +
                             "); to put the image on it: pagerprog write " +
                             scratch.path("image.bin") + "\n");
    }

    // An image without settings: the words alone.
    image = pager;
    // With the marker gone from the image there are no settings to compare by name, so the list
    // holds only the marker's own word.
    image[word::marker] = 0xFFFF;
    ASSERT_EQ(save_image(scratch.path("image.bin"), image), "");
    Result r = run_cmd({"verify", scratch.path("image.bin"), "--simulate", "--no-backup"}, world);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, word_line(word::marker));
}

// read -o and the batch say where they put things; --quiet keeps read still.
TEST_F(CommandsTest, ReadNamesTheImageItSavedUnlessQuiet) {
    // The note about the saved image goes to stderr and --quiet drops it; the settings on stdout
    // are the command's result and stay in both runs.
    world.load(patterned_pager());
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args{"read", "--simulate", "--no-backup", "-o",
                                      scratch.path("image.bin")};
        if (quiet) args.push_back("--quiet");
        Result r = run_cmd(args, world);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  quiet ? "" : "saved the pager's memory in " + scratch.path("image.bin") + "\n");
        EXPECT_NE(r.out.find("address_a = 0\n"), std::string::npos) << r.out;
    }
    Result r = run_cmd({"read", "--simulate", "--no-backup"}, world);
    EXPECT_EQ(r.err, ""); // nothing saved, nothing said
}

// With a log, its path belongs on the summary line itself, and without one the line ends after the
// counts. The newline in the expected text is what proves that nothing follows.
TEST_F(CommandsTest, TheBatchSummaryNamesTheLog) {
    world.load(patterned_pager());
    world.terminal = true;
    scratch.write("p", "address_a = 100\n");
    for (const bool logged : {true, false}) {
        // The answers are used up by each run, so both are set again: Enter for the first pager, q
        // for the second.
        world.answers = {"", "q"};
        std::vector<std::string> args{"program",     scratch.path("p"), "--simulate",
                                      "--no-backup", "--count=2",       "--step=8"};
        if (logged) args.push_back("--log=" + scratch.path("log.csv"));
        Result r = run_cmd(args, world);
        EXPECT_NE(r.out.find("batch: 1 of 2 pagers programmed, 0 failed, 1 not done" +
                             (logged ? "; logged in " + scratch.path("log.csv") : "") + "\n"),
                  std::string::npos)
            << r.out;
    }
}

// A profile's bad lines all at once, up to 20, then how many more; for
// program and verify alike, before the port is touched.
TEST_F(CommandsTest, EveryBadLineOfAProfileIsSaidUpToTwentyThenCounted) {
    struct Case {
        const char* command;
        int bad;
        std::string last; // the last line of stderr
    } const cases[] = {
        {"program", 2, "p:4: lockout: '45 Seconds'"},
        {"program", 20, "p:40: lockout: '45 Seconds'"},
        {"program", 21, "... and 1 more bad line in "},
        {"verify", 25, "... and 5 more bad lines in "},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.bad; ++i)
            text += "# a comment, then a bad line\n"
                    "lockout = 45 Seconds\n";
        scratch.write("p", text);
        Result r = run_cmd({c.command, scratch.path("p"), "--simulate"}, world);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(world.attaches, 0);
        const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
        // Up to 20 bad lines give one message each; beyond that a single counting line is added,
        // so 21 and 25 both end in 21 lines.
        EXPECT_EQ(lines, std::min(c.bad, 20) + (c.bad > 20)) << r.err;
        // The first is the one line said when only one line is bad.
        EXPECT_EQ(r.err.rfind("pagerprog: " + scratch.path("p") + ":2: lockout: '45 Seconds'", 0),
                  0u)
            << r.err;
        // Takes the last message. The search starts before the final newline and goes back to the
        // nearest program prefix.
        const std::string last = r.err.substr(r.err.rfind("pagerprog: ", r.err.size() - 2));
        EXPECT_NE(last.find(c.last), std::string::npos)
            << c.command << " " << c.bad << ": " << last;
    }
}

// An image whose word 12 holds no marker is no pager's: write refuses it
// before the port is touched, unless --force.
TEST_F(CommandsTest, WriteRefusesAnImageThatIsNoPagersUnlessForced) {
    // An image of the right size with unrelated content. Word 12 is set by hand so that the error
    // can quote a known value instead of one from the pattern.
    Words random{};
    for (unsigned n = 0; n < hw::words; ++n)
        random[n] = (0x6B43 * (n + 7)) & 0xFFFF;
    random[word::marker] = 0x1234;
    ASSERT_EQ(save_image(scratch.path("random.bin"), random), "");
    world.load(patterned_pager());
    Result r = run_cmd({"write", "--simulate", scratch.path("random.bin")}, world);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pagerprog: " + scratch.path("random.bin") +
                         " is no pager image: word 12 holds 0x1234, not the marker 0x5AA5; give "
                         "--force to write it anyway\n");
    EXPECT_EQ(world.attaches, 0);
    EXPECT_EQ(world.memory->cycles_completed(), 0u);

    // --force gives up the marker check and nothing else: the whole memory must equal the image
    // afterwards, the wrong marker included.
    r = run_cmd({"write", "--simulate", "--force", scratch.path("random.bin")}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(world.words(), random);
}

// With no place for the backup, a write goes no further than its read: the
// pager keeps every word, and the line names the fix and --no-backup.
TEST_F(CommandsTest, AWriteWithoutItsBackupStopsBeforeTheFirstWord) {
    // The same blocked folder as for read, but here the backup is the only way back, so its
    // failure stops the command. Both writing commands must leave the cycle count and the words
    // alone and then succeed once --no-backup gives the backup up.
    fs::create_directories(scratch.path("state"));
    std::ofstream(scratch.path("state/pagerprog")) << "a file where the folder belongs";
    const Words pager = patterned_pager();
    ASSERT_EQ(save_image(scratch.path("image.bin"), pager), "");
    scratch.write("p", "greeting = HELLO\n");
    const std::vector<std::string> cases[] = {
        {"write", "--simulate", scratch.path("image.bin")},
        {"program", scratch.path("p"), "--simulate"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        Words held = pager;
        held[100] ^= 0xFFFF; // so that the write has words to change
        world.load(held);
        // Taken for each command, because the chip keeps counting from one case to the next.
        const std::uint64_t before = world.memory->cycles_completed();
        Result r = run_cmd(args, world);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(world.memory->cycles_completed(), before);
        EXPECT_EQ(world.words(), held);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("pagerprog: no backup: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("is not a folder (a link or a file?); remove it so a private one can "
                             "be made; nothing was written (--no-backup writes without a backup)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        // --no-backup: the write goes on.
        std::vector<std::string> no_backup = args;
        // Added to a copy, so the case's own arguments stay as they are.
        no_backup.push_back("--no-backup");
        r = run_cmd(no_backup, world);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(world.memory->cycles_completed(), before);
    }
}

// write and program fail alike, each in its own words: a pager that keeps
// its old words or never ends a write cycle is a mismatch whose line names
// the fix and the backup; a bus where no memory answers stops before the
// backup and the first word.
TEST_F(CommandsTest, AFailedWriteSaysWhatItLeftTheFixAndTheBackup) {
    // Crosses both writing commands with each fault. The wording differs by command, the structure
    // does not: what went wrong, what to check, and the path of the backup, all on one line. A
    // mismatch ends with 3, a silent bus with 1.
    const Words pager = patterned_pager();
    ASSERT_EQ(save_image(scratch.path("image.bin"), pager), "");
    scratch.write("p", "greeting = HELLO\n");
    struct Command {
        std::vector<std::string> args;
        std::string written, again;
    };
    const Command commands[] = {
        {{"write", "--simulate", scratch.path("image.bin")}, "the image", "write again"},
        {{"program", scratch.path("p"), "--simulate"}, "what was written", "program it again"},
    };
    // A list of all the words, for the chip that keeps its old content wherever it is written.
    // Whichever words a command picks, the verification then finds them unchanged.
    std::vector<unsigned> every_word(hw::words);
    for (unsigned n = 0; n < hw::words; ++n)
        every_word[n] = n;
    struct Fault {
        const char* name;
        EepromFaults faults;
        std::string starts; // the line's start, after "pagerprog: "
    };
    // The first member of the faults makes a write cycle never end, the second lists the words
    // that do not take a new value.
    const Fault faults[] = {
        {"stuck", {false, every_word}, "the pager does not hold "},
        {"never ready", {true, {}}, "a write cycle never ended; the pager does not hold "},
    };
    for (const Command& c : commands)
        for (const Fault& f : faults) {
            SCOPED_TRACE(c.args[0] + ", " + f.name);
            fs::remove_all(scratch.backups());
            Words held = pager;
            held[100] ^= 0xFFFF; // so that both have words to change
            world.load(held);
            // The faulty chip goes in after the words are loaded; it sits on the same store, so
            // the command reads them as usual and fails only on writing.
            world.attach_memory(f.faults);
            Result r = run_cmd(c.args, world);
            EXPECT_EQ(r.status, 3) << r.err;
            // Asserted, not only expected, because the next line opens the first entry of the
            // folder.
            ASSERT_EQ(scratch.backup_count(), 1u);
            const std::string backup = fs::directory_iterator(scratch.backups())->path().string();
            EXPECT_EQ(r.err.rfind("pagerprog: " + f.starts + c.written + ": ", 0), 0u) << r.err;
            const std::string end = "; check the pager's seat in the adapter and " + c.again +
                                    "; what it held is kept in " + backup + "\n";
            // Guards the subtraction below: a message shorter than the expected ending would make
            // the start position wrap round.
            ASSERT_GE(r.err.size(), end.size()) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
            // Puts a working chip back, so the next case loads and starts from the same state.
            world.attach_memory();
        }
    // No memory on the bus: refused on the read, before the backup.
    for (const Command& c : commands) {
        SCOPED_TRACE(c.args[0] + ", no memory");
        fs::remove_all(scratch.backups());
        // Takes the chip off the bus while the object lives on; it is put back at the end of the
        // round.
        world.sim.attach(nullptr);
        Result r = run_cmd(c.args, world);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pagerprog: no memory answered on the bus: check that the pager sits in "
                         "the adapter, its wiring, or --pins\n");
        EXPECT_EQ(scratch.backup_count(), 0u);
        // The second command needs the memory back on the bus when its round is over, as do later
        // uses of this world.
        world.sim.attach(world.memory.get());
    }
}

// Reads of a pager that did not change leave one backup, which the next
// line names; a changed pager gets one of its own; blank pagers (no address)
// are each kept.
TEST_F(CommandsTest, BackupsOfAnUnchangedPagerDoNotPileUp) {
    // Follows one pager through a series of reads and writes and counts the files after each step.
    // A backup is skipped only when the newest one holds the same 512 bytes, and the path named on
    // stderr is then that of the existing file.
    Words w = patterned_pager();
    const AddressPair a = pack_address(1234567);
    w[0] = a.hi;
    w[1] = a.lo;
    world.load(w);
    std::vector<std::string> errs;
    // show without a file reads the pager as read does, so it takes part in the same rule: three
    // reads, one backup.
    for (const char* cmd : {"read", "show", "read"}) {
        Result r = run_cmd({cmd, "--simulate"}, world);
        ASSERT_EQ(r.status, 0) << cmd;
        errs.push_back(r.err);
    }
    ASSERT_EQ(scratch.backup_count(), 1u);
    const std::string first = scratch.backups() + "/20251222-083000Z-A1234567.bin";
    EXPECT_TRUE(fs::exists(first));
    // The reads that saved nothing name the backup that holds their memory.
    EXPECT_EQ(errs[0].find("no new backup"), std::string::npos) << errs[0];
    for (std::size_t k = 1; k < errs.size(); ++k)
        EXPECT_NE(
            errs[k].find("pagerprog: no new backup: " + first + " holds the same 512 bytes\n"),
            std::string::npos)
            << errs[k];

    // program reads the same memory: it names the backup there already.
    scratch.write("p", "greeting = HELLO\n");
    Result r = run_cmd({"program", scratch.path("p"), "--simulate"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pagerprog: what the pager held is kept in " + first +
                         " (an earlier backup, the same words)\n");
    EXPECT_EQ(scratch.backup_count(), 1u);
    // Programmed, it holds other words: a second backup, named.
    scratch.write("p", "greeting = BYE\n");
    r = run_cmd({"program", scratch.path("p"), "--simulate"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    // This holds the greeting HELLO, written by the run before. Each backup is what the pager held
    // before a write, so it is one step behind the profile.
    const std::string second = scratch.backups() + "/20251222-083000Z-A1234567-2.bin";
    EXPECT_EQ(r.err, "pagerprog: what the pager held is kept in " + second + "\n");
    EXPECT_EQ(scratch.backup_count(), 2u);
    Words back{};
    ASSERT_FALSE(load_image(second, back));
    // The first letter sits in the low byte: H is 0x48 and E is 0x45.
    EXPECT_EQ(back[word::greeting], 0x4548u); // "HE"
    // --quiet drops progress and the adapter's line, never the way back.
    scratch.write("p", "greeting = HI\n");
    r = run_cmd({"program", scratch.path("p"), "--simulate", "--quiet"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string third = scratch.backups() + "/20251222-083000Z-A1234567-3.bin";
    EXPECT_EQ(r.err, "pagerprog: what the pager held is kept in " + third + "\n");
    EXPECT_EQ(scratch.backup_count(), 3u);
    ASSERT_EQ(run_cmd({"read", "--simulate", "--quiet"}, world).status, 0);
    r = run_cmd({"read", "--simulate", "--quiet"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    // The first of these two reads saved the greeting HI as number 4, and the second finds it
    // there. The message comes in spite of --quiet.
    EXPECT_EQ(r.err, "pagerprog: no new backup: " + scratch.backups() +
                         "/20251222-083000Z-A1234567-4.bin holds the same 512 bytes\n");
    r = run_cmd({"write", third, "--simulate", "--quiet"}, world);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pagerprog: what the pager held is kept in " + scratch.backups() +
                         "/20251222-083000Z-A1234567-4.bin (an earlier backup, the same words)\n");
    EXPECT_EQ(scratch.backup_count(), 4u);

    // The newest backup is what counts: back to the first words, a new file.
    world.load(w);
    // The first backup holds exactly these words, but the newest, number 4, does not, so a fifth
    // file is written. Older backups are not searched.
    ASSERT_EQ(run_cmd({"read", "--simulate"}, world).status, 0);
    EXPECT_EQ(scratch.backup_count(), 5u);

    Words blank;
    blank.fill(0xFFFF);
    std::string p1, p2;
    // Blank words carry no address that could tell two pagers apart, so equal content is no reason
    // to skip the second file.
    ASSERT_EQ(save_backup(blank, 1766392200, p1), "");
    ASSERT_EQ(save_backup(blank, 1766392200, p2), "");
    EXPECT_NE(p1, p2);
}

// Only Enter starts the next pager: any other answer asks again.
TEST_F(CommandsTest, ABatchQuestionAsksAgainUntilEnterOrQ) {
    // Four answers go to the first question, as only the fourth is empty, then "yes" and q to the
    // second. Text that is neither empty nor q, such as an arrow key's sequence, must not start a
    // write on a pager that may not be connected yet.
    world.load(patterned_pager());
    world.terminal = true;
    world.answers = {"y", " ", "\033[A", "", "yes", "q"};
    scratch.write("p", "address_a = 100\n");
    Result r =
        run_cmd({"program", scratch.path("p"), "--simulate", "--count=3", "--step=8"}, world);
    EXPECT_EQ(r.status, 1) << r.err; // q before the last pager
    const std::string q1 = "Connect pager 1 of 3 and press Enter (q to stop)";
    const std::string q2 = "Connect pager 2 of 3 and press Enter (q to stop)";
    EXPECT_EQ(world.questions, (std::vector<std::string>{q1, q1, q1, q1, q2, q2}));
    EXPECT_EQ(world.indices, (std::vector<unsigned>{1}));
    EXPECT_NE(r.out.find("batch: 1 of 3 pagers programmed, 0 failed, 2 not done"),
              std::string::npos)
        << r.out;
}

// A world whose power-up wait or question is ended by a signal, as the
// terminal's world ends them (poll_signals throws).
class SignalledWorld final : public CommandWorld {
  public:
    // Passes calls on to a TestWorld, so the records and the memory stay there for the checks, and
    // throws at one chosen wait or question.
    explicit SignalledWorld(TestWorld& inner) : w(inner) {}
    std::string attach(unsigned index) override { return w.attach(index); }
    bool detach() override { return w.detach(); }
    void wait_ms(unsigned ms) override {
        // The counter goes up before the comparison, so the first wait is number 1 and a setting
        // of 0 never fires. The throw comes before the inner world sees the wait.
        if (++waits == signal_at_wait) throw ProgramExit{128 + SIGTERM};
        w.wait_ms(ms);
    }
    std::time_t now() override { return w.now(); }
    bool can_ask() override { return true; }
    std::optional<std::string> ask(const std::string& q) override {
        // Counted in the same way. The question is not passed on when the signal strikes, so no
        // scripted answer is used up.
        if (++questions == signal_at_question) throw ProgramExit{128 + SIGINT};
        return w.ask(q);
    }
    bool err_is_terminal() override { return false; }
    TestWorld& w;
    int waits = 0, questions = 0;
    int signal_at_wait = 0, signal_at_question = 0;
};

// A signal in the power-up wait or at a batch's question: one line saying
// what was and was not touched, the batch's summary, 128 + N.
TEST_F(CommandsTest, ASignalInTheWaitOrAtAQuestionSaysWhatWasTouched) {
    // Stopping at pager 2 of 3 must report pager 1 as programmed and the rest as not touched, and
    // must still print the summary. The status is 128 plus the signal's number: 143 for SIGTERM,
    // 130 for SIGINT.
    scratch.write("p", "address_a = 100\n");
    const std::vector<std::string> batch{"program",   scratch.path("p"), "--simulate",
                                         "--count=3", "--step=8",        "--no-backup"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int at_wait, at_question;
        int status;
        std::string err, out;
        unsigned programmed; // pagers attached and written
    } const cases[] = {
        {"read, in the wait",
         {"read", "--simulate"},
         1,
         0,
         143,
         "pagerprog: stopped by SIGTERM in the power-up wait: the pager was not touched\n",
         "",
         0},
        {"batch, in the second pager's wait", batch, 2, 0, 143,
         "pagerprog: pager 2 of 3: stopped by SIGTERM in the power-up wait: the pager was not "
         "touched; pager 3 was not touched\n",
         "batch: 1 of 3 pagers programmed, 0 failed, 2 not done\n", 1},
        {"batch, at the second question", batch, 0, 2, 130,
         "pagerprog: stopped by SIGINT at the question for pager 2 of 3; pagers 2 to 3 were not "
         "touched\n",
         "batch: 1 of 3 pagers programmed, 0 failed, 2 not done\n", 1},
        {"batch, at the first question", batch, 0, 1, 130,
         "pagerprog: stopped by SIGINT at the question for pager 1 of 3; pagers 1 to 3 were not "
         "touched\n",
         "batch: 0 of 3 pagers programmed, 0 failed, 3 not done\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld inner;
        inner.load(patterned_pager());
        // Enough answers for all three pagers, so only the signal can end the batch early.
        inner.answers = {"", "", ""};
        SignalledWorld world(inner);
        world.signal_at_wait = c.at_wait;
        world.signal_at_question = c.at_question;
        const std::uint64_t before = inner.memory->cycles_completed();
        Result r = run_cmd(c.args, world);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("A 100: programmed") != std::string::npos, c.programmed > 0) << r.out;
        if (!c.out.empty()) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        // Where no pager was programmed, the write count proves that the claim "not touched" is
        // true.
        if (c.programmed == 0) {
            EXPECT_EQ(inner.memory->cycles_completed(), before);
        }
        // The record starts at 0xFF, so this also demands that detach was called, even when the
        // signal came at the first question.
        EXPECT_EQ(inner.data_at_detach, 0x00); // the lines idle
    }
}

// Notes a hang-up at the first port access once the pager's memory has
// completed `after` write cycles: a signal in the middle of a write.
class HangUpInWrite final : public PortIO {
  public:
    // The limit is counted from the chip's state now, so the object has to be made after the pager
    // is loaded and before the command runs.
    HangUpInWrite(TestWorld& w, std::uint64_t after)
        : w_(w), at_(w.memory->cycles_completed() + after) {}
    // The check comes before the access, and the access then goes through as usual. The signal is
    // only noted; the command has to find it at a point of its own choosing.
    std::uint8_t in(std::uint16_t a) override {
        tick();
        return w_.sim.in(a);
    }
    void out(std::uint16_t a, std::uint8_t v) override {
        tick();
        w_.sim.out(a, v);
    }
    std::uint64_t now_us() override { return w_.sim.now_us(); }

  private:
    void tick() {
        // Fires once. Without the flag each later port access would note another hang-up, also
        // during the cleanup after the stop.
        if (!noted_ && w_.memory->cycles_completed() >= at_) {
            noted_ = true;
            note_hangup();
        }
    }
    TestWorld& w_;
    std::uint64_t at_;
    bool noted_ = false;
};

// A world whose port is the counting one, so a signal can arrive while words are being written and
// not only at a wait or a question.
class HangUpWorld final : public CommandWorld {
  public:
    HangUpWorld(TestWorld& inner, std::uint64_t after) : w(inner), port(inner, after) {}
    std::string attach(unsigned index) override {
        // The inner world attaches first and sets its own adapter as the port; the next line puts
        // the counting port in front. The other way round the count would be bypassed.
        w.attach(index);
        set_ports(&port);
        return {};
    }
    bool detach() override { return w.detach(); }
    void wait_ms(unsigned ms) override { w.wait_ms(ms); }
    std::time_t now() override { return w.now(); }
    bool can_ask() override { return false; }
    std::optional<std::string> ask(const std::string& q) override { return w.ask(q); }
    bool err_is_terminal() override { return false; }
    TestWorld& w;
    HangUpInWrite port;
};

// A write or program stopped by a signal names, in its one stop line, where
// what the pager held is kept; --quiet does not hide it.
TEST_F(CommandsTest, AWriteStoppedByASignalNamesItsBackup) {
    // Stops both writing commands partway and checks the promise in the message: the named file
    // must load and equal the pager as it was before the run.
    Words image = patterned_pager();
    image[100] ^= 0x00FF;
    ASSERT_EQ(save_image(scratch.path("image.bin"), image), "");
    // Three settings, so that several words differ and the stop after the first one leaves some
    // unwritten.
    scratch.write("p", "greeting = HI\nlanguage = Spanish\naddress_b = 8\n");
    const std::string backup = scratch.backups() + "/20251222-083000Z-A0.bin";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::uint64_t cycles; // write cycles done when the signal comes
    } const cases[] = {
        // Past word 100, the one that differs, of a write of every word.
        {"write", {"write", scratch.path("image.bin"), "--all", "--simulate", "--quiet"}, 120},
        // program writes only the words that differ: after the first.
        {"program", {"program", scratch.path("p"), "--simulate", "--quiet"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty folder also makes sure that the backup gets the plain name expected above,
        // without a number. A0 is there because the pager's address is 0.
        fs::remove_all(scratch.backups());
        world.load(patterned_pager());
        const Words before = world.words();
        HangUpWorld stopping(world, c.cycles);
        Result r = run_cmd(c.args, stopping);
        // The noted signal is kept by the program, outside this world. Left pending, it would stop
        // the next command that looks for it.
        clear_pending_signal();
        EXPECT_EQ(r.status, 128 + SIGHUP);
        EXPECT_EQ(r.err.rfind("pagerprog: pager write stopped after word ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("; what it held is kept in " + backup + "\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        Words kept{};
        ASSERT_FALSE(load_image(backup, kept));
        EXPECT_EQ(kept, before);
        // Proves that the stop came in the middle: a run stopped before its first changed word
        // would pass the other checks as well.
        EXPECT_NE(world.words(), before); // stopped midway: some words went out
    }
}

// The pattern comes from the user and is turned into a file name with a number, so only %d with at
// most one digit of width, and an optional leading zero, is accepted. %s and %n would ask for an
// argument that is not there, and two conversions for two numbers. A pattern without a conversion
// is allowed and names the same file for each pager.
TEST(FilePattern, OneNumberConversionAndNothingElse) {
    struct Case {
        const char* pattern;
        bool ok;
        const char* pager_7;
    } const cases[] = {
        {"dir/pager-%02d.bin", true, "dir/pager-07.bin"},
        {"pager-%d.bin", true, "pager-7.bin"},
        {"p%3d", true, "p  7"},
        {"plain.bin", true, "plain.bin"},
        {"pager-%s.bin", false, nullptr},
        {"pager-%n.bin", false, nullptr},
        {"pager-%%d.bin", false, nullptr},
        {"%d-%d.bin", false, nullptr},
        {"pager-%10d.bin", false, nullptr},
        {"pager-%-2d.bin", false, nullptr},
        {"pager-%", false, nullptr},
        {"pager-%ld", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_file_pattern(c.pattern).empty(), c.ok) << c.pattern;
        if (c.ok) {
            EXPECT_EQ(file_for_pager(c.pattern, 7), c.pager_7) << c.pattern;
        }
    }
    // The width is a minimum, not a limit: a number of three digits is written in full.
    EXPECT_EQ(file_for_pager("p-%02d", 123), "p-123");
}

// A comma, a quote or a line break would otherwise be taken as the end of a field or row. Such a
// field is put in quotes and the quotes inside it are doubled; a plain one stays as it is.
TEST(CsvField, QuotesOnlyWhatMustBe) {
    EXPECT_EQ(csv_field("ok"), "ok");
    EXPECT_EQ(csv_field("failed: a, b"), "\"failed: a, b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
}

// A log kept over several runs (one made by an earlier version, its header
// of five columns): each run's rows after the last, in the header's columns;
// a FIFO is refused unopened (its open would wait for a reader) as a usage
// error, a folder that is not there as a device error.
TEST(ProgramLogFile, AppendsAcrossRunsWithOneHeaderAndRefusesWhatIsNoFile) {
    // The file already has a header of five columns. Opening and closing the log twice stands for
    // two runs, and each must add its row at the end.
    Scratch scratch;
    const std::string path = scratch.path("log.csv");
    scratch.write("log.csv", "time,index,address_a,result,backup\n");
    for (unsigned run = 1; run <= 2; ++run) {
        std::unique_ptr<ProgramLog> log;
        // open reports a refusal by its return value and hands the log out through the second
        // argument, so the pointer may be used only after this check.
        const auto refused = ProgramLog::open(path, log);
        ASSERT_FALSE(refused) << refused->line;
        LogRow row;
        row.when = 1766392200;
        row.index = run;
        row.address = "100";
        row.result = run == 1 ? "ok" : "failed: a, b";
        // The adapter and the profile have no column in this file's header, so they must not show
        // up in the rows; adding them would shift the row against its header. The backup is left
        // empty and shows as the trailing comma.
        row.adapter = "simulate";
        row.profile = "site.profile";
        EXPECT_EQ(log->add(row), "");
        EXPECT_EQ(log->close(), "");
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "time,index,address_a,result,backup",
                         "2025-12-22T08:30:00Z,1,100,ok,",
                         "2025-12-22T08:30:00Z,2,100,\"failed: a, b\",",
                     }));

    // Nothing reads from the FIFO, so a plain open for writing would block and the test would hang
    // instead of failing.
    ASSERT_EQ(::mkfifo(scratch.path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        ExitStatus status;
        std::string says;
    } refusals[] = {
        {scratch.path("fifo"), ExitStatus::usage, "exists and is not a regular file"},
        {scratch.path(""), ExitStatus::usage, "exists and is not a regular file"},
        {scratch.path("no/log.csv"), ExitStatus::device, "cannot open log"},
    };
    for (const auto& c : refusals) {
        std::unique_ptr<ProgramLog> log;
        const auto refused = ProgramLog::open(c.path, log);
        ASSERT_TRUE(refused) << c.path;
        EXPECT_EQ(refused->status, c.status) << c.path;
        EXPECT_NE(refused->line.find(c.says), std::string::npos) << refused->line;
        // After a refusal no log is handed out, so a caller cannot write to one by mistake.
        EXPECT_FALSE(log) << c.path;
    }
}

} // namespace
} // namespace pager::test
