// A pager whose memory was replaced, part by part and command by command:
// the form's F1 and F4 and the commands write, program, read and probe on a
// blank 93C46, 93C56, 93C66, 93C66 in x8, 93C76 and 93C86 behind the
// simulated adapter, and verify, show, dump, diff and restore on two wrong
// parts. Each row says what reaches the part (write cycles and cells
// changed), the status and the line that names the part.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "commands/files.h"
#include "control/control.h"
#include "harness.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/quiet_world.h"
#include "support/temp_dir.h"

namespace pager::test {
namespace {

namespace fs = std::filesystem;

enum class Op { f1, f4, write, program, read, probe, verify, show, dump, diff, restore };

struct PartCase {
    const char* part; // as --sim-memory names it
    Op op;
    int status;       // a command's exit status; the form's: 1 for its error text
    unsigned cycles;  // write cycles the part ran
    unsigned changed; // its cells that changed
    const char* line; // what the part's line says (on stderr, stdout or at the form's end)
    unsigned backups; // backups kept
};

const char* const c46 = "a 93C46 in x16 organisation (64 x 16, 6 address bits), not the 256 x 16";
const char* const unproven =
    "93C66 or 93C56 in x16 organisation (8 address bits; 256 or 128 words: unproven";
const char* const c66x8 = "a 93C66 or 93C56 in x8 organisation (512 or 256 x 8, 9 address bits)";
const char* const c86 = "a 93C86 or 93C76 in x16 organisation (1024 or 512 x 16, 10 address bits)";

// The F1 and write images carry 256 words, none of them 0xFFFF: all of a
// 93C66's cells change, and all 128 of a 93C56's (they take the upper half).
constexpr unsigned image_cells = 256, upper_cells = 128;

const PartCase cases[] = {
    // F1: the Parts' Write Error on a wrong part, nothing written.
    {"93c46", Op::f1, 1, 0, 0, c46, 0},
    {"93c56", Op::f1, 1, 256, upper_cells,
     "a 93C56 in x16 organisation (128 x 16, 8 address "
     "bits; word 0 showed the word just written to word 128)",
     1},
    // A blank 93C66's words 0 and 128 are equal: F1 says its size was unproven.
    {"93c66", Op::f1, 0, 256, image_cells, "the memory's size was unproven", 1},
    {"93c66-x8", Op::f1, 1, 0, 0, c66x8, 0},
    {"93c76", Op::f1, 1, 0, 0, c86, 0},
    {"93c86", Op::f1, 1, 0, 0, c86, 0},
    // F4: read as always (a blank pager: the Read Error), the part named.
    {"93c46", Op::f4, 1, 0, 0, c46, 0},
    {"93c56", Op::f4, 1, 0, 0, "", 1},
    {"93c66", Op::f4, 1, 0, 0, "", 1},
    {"93c66-x8", Op::f4, 1, 0, 0, c66x8, 0},
    {"93c76", Op::f4, 1, 0, 0, c86, 0},
    {"93c86", Op::f4, 1, 0, 0, c86, 0},
    // write: status 1 before any word; a 93C56 found after word 0, put back.
    {"93c46", Op::write, 1, 0, 0, c46, 0},
    // (Each part is blank: a blank pager holds nothing to keep, so the
    // commands keep no backup of it; the form's keeper is called all the same.)
    {"93c56", Op::write, 1, 2, 0, "word 128 showed the word just written to word 0", 0},
    {"93c66", Op::write, 0, 256, image_cells, "written and verified", 0},
    {"93c66-x8", Op::write, 1, 0, 0, c66x8, 0},
    {"93c76", Op::write, 1, 0, 0, c86, 0},
    {"93c86", Op::write, 1, 0, 0, c86, 0},
    // program: the same, writing only the words that differ.
    {"93c46", Op::program, 1, 0, 0, c46, 0},
    {"93c56", Op::program, 1, 2, 0, "word 128 showed the word just written to word 0", 0},
    {"93c66", Op::program, 0, 192, 192, "programmed, address A 1234567, 192 words written", 0},
    {"93c66-x8", Op::program, 1, 0, 0, c66x8, 0},
    {"93c76", Op::program, 1, 0, 0, c86, 0},
    {"93c86", Op::program, 1, 0, 0, c86, 0},
    // read: as always (a blank pager holds no settings: 3), no backup of a
    // wrong part's words.
    {"93c46", Op::read, 3, 0, 0, c46, 0},
    {"93c56", Op::read, 3, 0, 0, "holds no settings", 0},
    {"93c66", Op::read, 3, 0, 0, "holds no settings", 0},
    {"93c66-x8", Op::read, 3, 0, 0, c66x8, 0},
    {"93c76", Op::read, 3, 0, 0, c86, 0},
    {"93c86", Op::read, 3, 0, 0, c86, 0},
    // probe: the part's line; a wrong part is a failed check.
    {"93c46", Op::probe, 1, 0, 0, c46, 0},
    {"93c56", Op::probe, 0, 0, 0, unproven, 0},
    {"93c66", Op::probe, 0, 0, 0, unproven, 0},
    {"93c66-x8", Op::probe, 1, 0, 0, c66x8, 0},
    {"93c76", Op::probe, 1, 0, 0, c86, 0},
    {"93c86", Op::probe, 1, 0, 0, c86, 0},
    // The other reads of the pager: as always (a blank pager differs from the
    // image and holds no settings), the part's line added.
    {"93c46", Op::verify, 3, 0, 0, c46, 0},
    {"93c86", Op::verify, 3, 0, 0, c86, 0},
    {"93c46", Op::show, 3, 0, 0, c46, 0},
    {"93c86", Op::show, 3, 0, 0, c86, 0},
    {"93c46", Op::dump, 0, 0, 0, c46, 0},
    {"93c86", Op::dump, 0, 0, 0, c86, 0},
    {"93c46", Op::diff, 3, 0, 0, c46, 0},
    {"93c86", Op::diff, 3, 0, 0, c86, 0},
    // restore writes through the commands' write step: refused before a word.
    {"93c46", Op::restore, 1, 0, 0, c46, 0},
    {"93c86", Op::restore, 1, 0, 0, c86, 0},
};

const char* op_name(Op op) {
    static const char* const names[] = {"F1",     "F4",   "write", "program", "read",   "probe",
                                        "verify", "show", "dump",  "diff",    "restore"};
    return names[int(op)];
}

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.part << " " << op_name(c.op);
}

// The blank part behind the simulated adapter, for the commands and the form.
class PartWorld final : public test::PortWorld {
  public:
    explicit PartWorld(const hw::Geometry& g)
        : PortWorld(1766392200), store(g.bytes(), 0xFF),
          memory(store.data(), {}, 3000, &hw::fast, g) {
        sim.attach(&memory);
    }
    PortIO& pager_port() override { return sim; }

    std::vector<std::uint8_t> store;
    Eeprom93C66 memory;
    SimAdapter sim;
};

class Parts : public ProgramTest, public ::testing::WithParamInterface<PartCase> {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        dir = test::make_temp_dir((fs::temp_directory_path() / "pagerprog-parts-XXXXXX").string());
        ASSERT_FALSE(dir.empty());
        state.emplace("XDG_STATE_HOME", dir + "/state");
    }
    void TearDown() override {
        keep_copy = nullptr;
        state.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
        ProgramTest::TearDown();
    }
    unsigned backups() const {
        std::error_code ec;
        unsigned n = 0;
        for (auto it = fs::directory_iterator(dir + "/state/pagerprog/backups", ec);
             !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    std::string dir;
    std::optional<test::ScopedEnv> state; // XDG_STATE_HOME into dir
};

TEST_P(Parts, EachCommandOnEachPart) {
    const PartCase& c = GetParam();
    const auto g = geometry_named(c.part);
    ASSERT_TRUE(g);
    PartWorld world(*g);
    const std::vector<std::uint8_t> blank = world.store;
    int status = 0;
    std::string said;
    unsigned form_backups = 0;

    if (c.op == Op::f1 || c.op == Op::f4) {
        keep_copy = [&form_backups](const Words&, const char*) {
            ++form_backups;
            return std::string();
        };
        std::vector<std::string> status_rows;
        keys.before_key = [&](std::size_t) { status_rows.push_back(row(20)); };
        keys.fkey(c.op == Op::f1 ? scan::F1 : scan::F4).keys({13});
        sim.emplace();
        sim->attach(&world.memory);
        set_ports(&*sim);
        ASSERT_TRUE(run_until_end([] { pager_main(); }).script_ran_out);
        for (const std::string& n : form_notes)
            said += n + "\n";
        for (const std::string& r : status_rows)
            if (r.find("Error!") != std::string::npos) status = 1;
        EXPECT_EQ(form_backups, c.backups);
        if (c.op == Op::f1 && status == 0) {
            bool ok = false;
            for (const std::string& r : status_rows)
                ok = ok || r.find("Write OK!") != std::string::npos;
            EXPECT_TRUE(ok) << "F1's closing message";
        }
    } else {
        // An image and a profile of a pager, as the form's F1 builds them.
        reset_all();
        fill_image();
        put_greeting_block();
        const std::string image = dir + "/pager.bin", profile = dir + "/pager.profile";
        ASSERT_EQ(save_image(image, eeprom, {}), "");
        reset_all();
        std::ofstream(profile) << "address_a = 1234567\ngreeting = HELLO\n";
        std::vector<std::string> args;
        switch (c.op) {
        case Op::write:
            args = {"write", image};
            break;
        case Op::program:
            args = {"program", profile, "--force"};
            break;
        case Op::read:
            args = {"read"};
            break;
        case Op::verify:
            args = {"verify", image};
            break;
        case Op::show:
            args = {"show"};
            break;
        case Op::dump:
            args = {"dump"};
            break;
        case Op::diff:
            args = {"diff", image};
            break;
        case Op::restore:
            args = {"restore", "--yes"};
            break;
        default:
            args = {"probe"};
            break;
        }
        args.push_back("--simulate");
        ParseResult parsed = parse_options(args);
        ASSERT_EQ(parsed.error, "");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        try {
            status = run_command(parsed.options, world, out, err);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        for (std::FILE* f : {out, err}) {
            std::rewind(f);
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                said.append(buf, n);
            std::fclose(f);
        }
        EXPECT_EQ(backups(), c.backups);
    }

    unsigned changed = 0;
    for (unsigned n = 0; n < g->cells(); ++n) {
        const unsigned width = unsigned(g->data_bits() / 8);
        bool differs = false;
        for (unsigned b = 0; b < width; ++b)
            differs = differs || world.store[n * width + b] != blank[n * width + b];
        changed += differs;
    }
    EXPECT_EQ(status, c.status) << said;
    EXPECT_EQ(world.memory.cycles_completed(), c.cycles) << said;
    EXPECT_EQ(changed, c.changed) << said;
    if (*c.line) {
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
    } else {
        EXPECT_EQ(said, "") << "no line on a pager's part";
    }
    if (std::string(c.line).find("not the 256 x 16") != std::string::npos) {
        EXPECT_NE(said.find("fit a 93C66"), std::string::npos) << "the line names the fix";
    }
    EXPECT_EQ(world.memory.violations(), 0u) << world.memory.violation_summary();
}

INSTANTIATE_TEST_SUITE_P(Table, Parts, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<PartCase>& i) {
                             std::string n =
                                 std::string(op_name(i.param.op)) + "_on_" + i.param.part;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

} // namespace
} // namespace pager::test
