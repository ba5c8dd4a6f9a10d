// The bus trace: a Value Change Dump of the adapter's lines, private to its
// owner, in 100 ns steps; in simulation on the simulated clock, with DO
// valid tPD after the SK rise that drives it; decoded by sigrok-cli.
#include <filesystem>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bus_log.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/trace.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

// One value change; t counts the file's 100 ns steps.
struct Change {
    std::uint64_t t;
    std::string wire;
    bool level;
};

// The levels under $dumpvars go to initial and not to changes, so a test can tell the starting
// state from real edges. stamps holds every time mark, whether or not changes follow it.
struct Vcd {
    std::string header;
    std::map<std::string, std::string> names; // id -> wire name
    std::vector<Change> changes;              // after the initial values
    std::map<std::string, bool> initial;
    std::vector<std::uint64_t> stamps;
};

// Reads the dump token by token, first the definitions, then times and values. With "!" declared
// as SK, the tokens "#25" and "1!" give the change {25, "SK", true}.
Vcd parse(const std::string& path) {
    std::ifstream in(path);
    Vcd v;
    std::string tok;
    bool defs = true, dumpvars = false;
    std::uint64_t t = 0;
    while (in >> tok) {
        if (defs) {
            v.header += tok + " ";
            if (tok == "$var") {
                // Takes the five tokens after $var in one go, the closing $end among them, and
                // keeps them in the header text for the tests to search.
                std::string type, size, id, name, end;
                in >> type >> size >> id >> name >> end;
                v.names[id] = name;
                v.header += type + " " + size + " " + id + " " + name + " " + end + " ";
            } else if (tok == "$enddefinitions") {
                in >> tok;
                // The $end that closes $enddefinitions has been swallowed just above; otherwise it
                // would be taken as the first token of the value part.
                defs = false;
            }
            continue;
        }
        if (tok == "$dumpvars")
            dumpvars = true;
        else if (tok == "$end")
            dumpvars = false;
        else if (tok[0] == '#') {
            t = std::stoull(tok.substr(1));
            v.stamps.push_back(t);
        } else {
            // The first character is the level and the rest the wire's id. Anything but 0 or 1
            // fails the calling test.
            EXPECT_TRUE(tok[0] == '0' || tok[0] == '1') << "value " << tok;
            std::string name = v.names[tok.substr(1)];
            if (dumpvars)
                v.initial[name] = tok[0] == '1';
            else
                v.changes.push_back({t, name, tok[0] == '1'});
        }
    }
    return v;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        dir = test::make_temp_dir(::testing::TempDir() + "pagerprog-trace.XXXXXX");
        ASSERT_FALSE(dir.empty());
        path = dir + "/bus.vcd";
    }
    void TearDown() override {
        set_ports(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // The simulated adapter with the memory, traced.
    void simulated(std::uint64_t cycle_us = 3000) {
        // Sets up the chain trace, adapter, memory: accesses enter at the trace and go on to the
        // simulated adapter. The two callbacks give it the port's base address and the present DO
        // level, and Clock::bus selects simulated time. cycle_us is the memory's write cycle.
        std::string error;
        trace = VcdTrace::open(path, error);
        ASSERT_TRUE(trace) << error;
        mem.emplace(nullptr, EepromFaults{}, cycle_us);
        sim.emplace(SimAdapterOptions{}, &*mem);
        trace->attach(*sim, {[] { return std::uint16_t(0x378); }, [this] { return sim->line_do(); },
                             VcdTrace::Clock::bus});
        use_port(*trace);
    }
    // Takes the trace off the port before closing it, so that no later access reaches a closed
    // trace. Tests parse the file only after this, since the new content replaces the old one at
    // the end.
    void finish() {
        set_ports(nullptr);
        std::string error;
        ASSERT_TRUE(trace->close(error)) << error;
    }

    // Members are destroyed in reverse order: sim points to mem and therefore stands after it.
    std::string dir, path;
    std::unique_ptr<VcdTrace> trace;
    std::optional<Eeprom93C66> mem;
    std::optional<SimAdapter> sim;
};

TEST_F(Trace, FileIsPrivateAndCarriesTheAdaptersWires) {
    {
        // A readable-by-all file of the same name comes first, to show that neither its content
        // nor its mode survives. The fchmod makes the mode 0644 whatever the umask.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "old content that must go\n", 25), 25);
        ::fchmod(fd, 0644);
        ::close(fd);
    }
    RegisterPair regs;
    std::string error;
    trace = VcdTrace::open(path, error);
    ASSERT_TRUE(trace) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the old file is left as it is until the end";
    EXPECT_EQ(slurp(path), "old content that must go\n");
    // No DO callback and the default clock, as opposed to simulated(): DO is known only from
    // status reads here.
    trace->attach(regs, {[] { return std::uint16_t(0x378); }, {}});
    use_port(*trace);
    raise_upper_lines();
    raise_line(line::LOOP);
    regs.status = 0x10; // loopback sense high, DO low
    sample_do();
    finish();

    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "it holds the whole memory, password word included";
    const std::string text = slurp(path);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    // z and x are the dump's values for floating and unknown; the search covers the whole text, so
    // no header word may contain these letters either.
    EXPECT_EQ(text.find('z'), std::string::npos);
    EXPECT_EQ(text.find('x'), std::string::npos);
    Vcd v = parse(path);
    EXPECT_NE(v.header.find("$timescale 100ns $end"), std::string::npos) << v.header;
    std::vector<std::string> wires;
    for (auto& [id, name] : v.names)
        wires.push_back(name);
    // The map is ordered by id, which says nothing about the order of the names.
    std::sort(wires.begin(), wires.end());
    EXPECT_EQ(wires, (std::vector<std::string>{"CS", "DI", "DO", "LOOP_IN", "LOOP_OUT", "RD", "SK",
                                               "UPPER4", "UPPER5", "UPPER6", "UPPER7"}));
    EXPECT_TRUE(v.initial.at("DO")) << "released DO is the pull-up's 1";
    // Written as wire name plus + for a rise or - for a fall, so that one comparison checks wires,
    // directions and sequence.
    std::vector<std::string> order;
    for (const Change& c : v.changes)
        order.push_back(c.wire + (c.level ? "+" : "-"));
    // The status read is a pulse on RD, with what it found.
    EXPECT_EQ(order, (std::vector<std::string>{"UPPER4+", "UPPER5+", "UPPER6+", "UPPER7+",
                                               "LOOP_OUT+", "RD+", "LOOP_IN+", "DO-", "RD-"}));
    // Accesses can follow each other within one 100 ns step; each stamp must still be greater than
    // the last.
    for (std::size_t i = 1; i < v.stamps.size(); ++i)
        EXPECT_GT(v.stamps[i], v.stamps[i - 1]) << "wall-clock steps kept apart";
}

// On hardware the trace begins when detection has found the port, whose data
// register still holds the probe pattern: the first read shows those lines.
TEST_F(Trace, LinesLeftHighBeforeTheTraceBeganShowAtTheFirstRead) {
    RegisterPair regs;
    // 0x57 is 0101 0111, bits 0, 1, 2, 4 and 6; the expected list below names the rises in that
    // bit order.
    regs.data = 0x57; // DI, loopback drive, CS and two upper lines
    std::string error;
    trace = VcdTrace::open(path, error);
    ASSERT_TRUE(trace) << error;
    trace->attach(regs, {[] { return std::uint16_t(0x378); }, {}});
    use_port(*trace);
    lower_line(line::CS);
    lower_line(line::DI);
    finish();

    Vcd v = parse(path);
    std::vector<std::string> order;
    std::map<std::string, std::uint64_t> at;
    for (const Change& c : v.changes) {
        order.push_back(c.wire + (c.level ? "+" : "-"));
        // The key includes the sign, so the rise and the fall of CS keep separate times.
        at[order.back()] = c.t;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"DI+", "LOOP_OUT+", "CS+", "UPPER4+", "UPPER6+",
                                               "CS-", "DI-"}));
    EXPECT_LT(at["CS+"], at["CS-"]) << "CS seen high for a while before it falls";
}

TEST_F(Trace, AFileThatCannotBeWrittenIsRefused) {
    std::string error;
    // A directory can't be opened as a file, and the path below lacks its parent; both must fail
    // at open, before any bus access.
    EXPECT_FALSE(VcdTrace::open(dir, error));
    EXPECT_NE(error.find(dir), std::string::npos) << error;
    EXPECT_FALSE(VcdTrace::open(dir + "/missing/bus.vcd", error));
}

TEST_F(Trace, SimulatedTimeWithDoValidTpdAfterTheRise) {
    simulated();
    mem->load(0x5A, 0xC3A5);
    ReadCommand();
    send_field(0x5A, 8);
    std::uint32_t w = receive_word();
    lower_line(line::CS);
    EXPECT_EQ(w, 0xC3A5u);
    // Taken before finish, as the upper bound for every stamp in the file.
    const std::uint64_t end_ns = sim->now_ns();
    finish();

    Vcd v = parse(path);
    // Every change on the simulated clock, in order; DO goes to the pull-up
    // at an SK rise and shows the bit tPD (250 ns for this fast part, 3 steps
    // rounded up) after it.
    std::vector<std::uint64_t> rises;
    std::vector<bool> so_at_fall;
    // Follows the DO level through the changes, beginning with the level before the first edge.
    bool dout = v.initial.at("DO");
    for (const Change& c : v.changes) {
        EXPECT_LE(c.t, end_ns / 100);
        if (c.wire == "DO") {
            // DO may not move before the first clock pulse.
            ASSERT_FALSE(rises.empty());
            // A rise of DO at the very moment of SK's is the release to the pull-up, and counts as
            // a change only if DO was low. Every other change is a data bit: 250 ns are 2.5 steps,
            // so it comes 3 steps after the rise.
            if (c.level && c.t == rises.back()) {
                EXPECT_FALSE(dout);
            } else {
                EXPECT_EQ(c.t, rises.back() + 3) << "DO at " << c.t;
            }
            dout = c.level;
            continue;
        }
        if (c.wire == "SK" && c.level) rises.push_back(c.t);
        // Entry i belongs to clock pulse i, counted from 0.
        if (c.wire == "SK" && !c.level) so_at_fall.push_back(dout);
    }
    // Start bit, two opcode bits, eight address bits and sixteen data bits: 27 pulses.
    ASSERT_EQ(rises.size(), 1 + 2 + 8 + 16u);
    // Sampled on the falls the way the decoder does: dummy 0 on the last
    // address bit, then the word.
    std::uint32_t got = 0;
    // Pulse 10 carries the last address bit, so the word lies on 11 to 26, highest bit first: the
    // first four falls give 1100, the C of 0xC3A5.
    for (std::size_t i = 11; i < 27; ++i)
        got = got << 1 | so_at_fall[i];
    EXPECT_FALSE(so_at_fall[10]);
    EXPECT_EQ(got, 0xC3A5u);
}

// Runs a command, returning its standard output and error together.
std::string run(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    status = ::pclose(p);
    return out;
}

TEST_F(Trace, WholeMemoryWriteReadBackAndReadDecodeCleanlyWithSigrok) {
    int status = 0;
    run("command -v sigrok-cli", status);
    ASSERT_EQ(status, 0) << "sigrok-cli is missing: apt-get install -y sigrok-cli";

    simulated();
    raise_upper_lines();
    // A different-looking word per address: 0x3C00 at 0, 0x3507 at 1. From 29 on the product
    // exceeds 16 bits, hence the mask in the comparison at the end.
    for (unsigned j = 0; j < hw::words; ++j)
        eeprom[j] = (j * 0x0907u) ^ 0x3C00u;
    const std::string g = "Trace greeting!!";
    std::copy(g.begin(), g.end(), welcome.begin());
    eepwr();
    // Copied after eepwr, which changes the image itself (word 232 becomes 0x5AA5), and before the
    // read passes, so it shows what was sent.
    const auto image = eeprom;
    checkwrite();
    eeprd();
    lower_upper_lines();
    clear_port();
    finish();

    // The microwire layer's warnings and ready/busy checks shown as well.
    std::string out =
        run("sigrok-cli -i '" + path +
                "' -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx"
                " -A microwire=warnings:status-check-ready:status-check-busy,eeprom93xx",
            status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);

    // eeprom93xx-1: Write enable / Write word / Address: 0x0000 / Data: 0x1234 ...
    std::vector<std::string> ops;
    std::vector<unsigned> addresses, data;
    std::map<std::string, int> status_checks;
    for (const std::string& l : lines) {
        // The prefix is 13 characters long; what follows is the check's name, Busy or Ready, and
        // gets counted.
        if (l.rfind("microwire-1: ", 0) == 0) ++status_checks[l.substr(13)];
        // Searched for in every line, from either decoder, since a single framing complaint means
        // the waveform is wrong.
        EXPECT_EQ(l.find("Warning"), std::string::npos) << l;
        EXPECT_EQ(l.find("Not enough"), std::string::npos) << l;
        EXPECT_EQ(l.find("Clock"), std::string::npos) << l;
        EXPECT_EQ(l.find("Start bit not high"), std::string::npos) << l;
        auto colon = l.find(": ");
        // Only eeprom93xx annotations go further; the microwire lines have been counted already.
        if (colon == std::string::npos || l.rfind("eeprom93xx", 0) != 0) continue;
        // The text after the decoder's name. Whatever is neither an address nor data counts as an
        // operation, so an unexpected annotation upsets the comparison with want_ops.
        std::string a = l.substr(colon + 2);
        if (a.rfind("Address: ", 0) == 0)
            addresses.push_back(unsigned(std::stoul(a.substr(9), nullptr, 16)));
        else if (a.rfind("Data: ", 0) == 0)
            data.push_back(unsigned(std::stoul(a.substr(6), nullptr, 16)));
        else
            ops.push_back(a);
    }
    // One enable, 256 writes, one disable, then 512 reads: 256 each for checkwrite and eeprd.
    std::vector<std::string> want_ops{"Write enable"};
    for (int j = 0; j < hw::words; ++j)
        want_ops.push_back("Write word");
    want_ops.push_back("Write disable");
    for (int j = 0; j < 512; ++j)
        want_ops.push_back("Read word");
    EXPECT_EQ(ops, want_ops);
    // Each word's ready poll: busy for the write cycle, then ready.
    EXPECT_EQ(status_checks, (std::map<std::string, int>{{"Busy", 256}, {"Ready", 256}}));
    // Three passes over 256 words, one written and two read; pass k, word j is entry k * 256 + j.
    ASSERT_EQ(addresses.size(), 256u * 3);
    ASSERT_EQ(data.size(), 256u * 3);
    for (unsigned k = 0; k < 3; ++k)
        for (unsigned j = 0; j < hw::words; ++j) {
            ASSERT_EQ(addresses[k * 256 + j], j) << "pass " << k;
            // What was written is the image; what was read is the memory.
            std::uint32_t want = k == 0 ? image[j] & 0xFFFF : mem->word(j);
            ASSERT_EQ(data[k * 256 + j], want) << "pass " << k << " word " << j;
        }
    // Entry 232 belongs to the write pass, so this is the value sent over the bus and not one read
    // back.
    EXPECT_EQ(data[232], 0x5AA5u);
}

} // namespace
} // namespace pager::test
