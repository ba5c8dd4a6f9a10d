// The composition root: the back end chosen from the table, the chain built
// from the options (and nothing left behind when that fails), a run of the
// form on it, and how the end of the run comes back by value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/compose.h"
#include "app/options.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

// Parses argument lists into options, builds a Chain from them and runs the form on it with
// scripted keys, checking the files, the screen and the returned FormEnd. The runs go in a fixed
// order: build_chain, install, chain.started set, run_form, then finish_run with the end that
// run_form gave. The console, ports and bus are process-wide, so the fixture sets and clears them
// around each test. A parse error fails the test here but does not stop it.
Options options(const std::vector<std::string>& args) {
    ParseResult r = parse_options(args);
    EXPECT_EQ(r.error, "") << args.size();
    return r.options;
}

TEST(BackEnds, TheOptionsChooseTheRow) {
    EXPECT_STREQ(options({}).back_end->name, "ppdev");
    EXPECT_STREQ(options({"--port=0xD010"}).back_end->name, "ppdev");
    EXPECT_STREQ(options({"--simulate"}).back_end->name, "simulate");
    EXPECT_STREQ(options({"--simulate=x.bin", "--sim-base=0x278"}).back_end->name, "simulate");
    EXPECT_STREQ(options({"--adapter=ftdi:0403:6011,interface=B"}).back_end->name, "ftdi");
    ASSERT_FALSE(back_ends.empty());
    // Compares addresses, not names: an Options that never went through the parser must already
    // point at the default row.
    EXPECT_EQ(Options{}.back_end, &default_back_end) << "none chosen: the default runs";
}

class Compose : public ::testing::Test {
  protected:
    // Form state and a pending signal outlive a single test, so both are cleared first. A fatal
    // failure on the directory keeps the test body from running.
    void SetUp() override {
        reset_all();
        clear_pending_signal();
        dir = test::make_temp_dir(::testing::TempDir() + "pagerprog-compose.XXXXXX");
        ASSERT_FALSE(dir.empty());
        set_console(&keys);
    }
    // The test's Chain is local to its body and already destroyed here, so the global pointers are
    // cleared before the fixture's own console goes too.
    void TearDown() override {
        set_console(nullptr);
        set_ports(nullptr);
        set_bus(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    ScriptedConsole keys;
};

TEST_F(Compose, ARefusedTraceLeavesNoNewMemoryFile) {
    const std::string memory = dir + "/pager.bin";
    {
        // The inner scope destroys the Chain before the memory file is looked for, so the check
        // covers what remains after teardown. The trace fails because the directory "missing" is
        // never made.
        Chain chain;
        auto failed = build_chain(
            options({"--simulate=" + memory, "--trace=" + dir + "/missing/bus.vcd"}), chain);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, ExitStatus::usage);
        EXPECT_NE(failed->line.find("bus.vcd"), std::string::npos) << failed->line;
    }
    EXPECT_FALSE(std::filesystem::exists(memory)) << "created by this run, removed again";
}

TEST_F(Compose, ABadMemoryFileIsRefusedBeforeAnythingElse) {
    const std::string memory = dir + "/short.bin";
    // The temporary stream closes at the end of this statement, so all 9 bytes are on disk before
    // build_chain reads them.
    std::ofstream(memory) << "too short";
    Chain chain;
    auto failed =
        build_chain(options({"--simulate=" + memory, "--trace=" + dir + "/bus.vcd"}), chain);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, ExitStatus::usage);
    EXPECT_NE(failed->line.find("short.bin"), std::string::npos) << failed->line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/bus.vcd")) << "the trace was not started";
    EXPECT_EQ(std::filesystem::file_size(memory), 9u) << "left as it was";
}

TEST_F(Compose, ASimulatedRunIsTracedAndEndsByValue) {
    const std::string memory = dir + "/pager.bin";
    const std::string trace = dir + "/bus.vcd";
    Chain chain;
    ASSERT_FALSE(build_chain(
        options({"--simulate=" + memory, "--sim-base=0x278", "--trace=" + trace}), chain));
    install(chain);
    chain.started = true;
    // --sim-base does not shorten the probe list; the form still has to find 0x278 among all of
    // port_bases.
    EXPECT_EQ(chain.probe_bases, std::vector<std::uint16_t>(port_bases.begin(), port_bases.end()));
    keys.fkey(scan::F1).keys({13, 27}); // write the pager, dismiss, Esc
    FormEnd end = run_form(chain.probe_bases);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.adapter_found);
    EXPECT_EQ(lptdata, 0x278);
    idle_lines(chain);
    EXPECT_EQ(finish_run(chain, end), 0);
    // Read while the Chain is still alive, so finish_run itself must have got the trace onto disk.
    std::ifstream vcd(trace);
    std::string first;
    std::getline(vcd, first);
    EXPECT_EQ(first, "$version pagerprog bus trace $end");
    EXPECT_GT(std::filesystem::file_size(trace), 100000u) << "a whole write on the bus";
    EXPECT_EQ(std::filesystem::file_size(memory), 512u);
}

TEST_F(Compose, TheWarningScreenEndIsReportedAsNoAdapter) {
    Chain chain;
    ASSERT_FALSE(build_chain(options({"--simulate", "--sim-fault=no-adapter"}), chain));
    install(chain);
    chain.started = true;
    FormEnd end = run_form(chain.probe_bases);
    EXPECT_EQ(end.status, 0);
    // Status is 0 here as after a normal run; adapter_found is what tells the two ends apart.
    EXPECT_FALSE(end.adapter_found);
    EXPECT_EQ(screen().row_text(11).substr(9, 8), "Warning:");
    EXPECT_EQ(finish_run(chain, end), 0);
}

} // namespace
} // namespace pager::test
