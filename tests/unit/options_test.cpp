// The command line: good lines give the options they say, every bad option
// or value gives one line naming it; and the built binary keeps to its exit
// statuses and streams before any screen starts.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"
#include "ftdi/backend.h"
#include "hw/hardware.h"
#include "ppdev/backend.h"
#include "sim/backend.h"

namespace pager {
namespace {

using Args = std::vector<std::string>;

// The settings the back ends' own options fill.
const SimSettings& sim(const Options& o) {
    // Returns a reference, as the signature says, so the Options passed in must outlive its use.
    // The checks below read one field and let it go within the same statement.
    return settings_of<SimSettings>(o);
}
const PpdevSettings& ppdev(const Options& o) {
    return settings_of<PpdevSettings>(o);
}

// One accepted command line. The name becomes the last part of the test's name, so it must be
// unique in the list and hold only letters, digits and underscores, which gtest demands. The check
// runs on the parsed options and reports through EXPECT and ASSERT macros, which is why it returns
// nothing.
struct GoodCase {
    std::string name;
    Args args;
    std::function<void(const Options&)> check;
};

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, GivesTheOptions) {
    const GoodCase& c = GetParam();
    ParseResult r = parse_options(c.args);
    // An assertion that ends the test here, since the options of a refused line are not worth
    // checking and would only bury the real error under further failures.
    ASSERT_EQ(r.error, "");
    c.check(r.options);
}

std::vector<GoodCase> good_lines() {
    return {
        {"none_is_hardware",
         {},
         [](const Options& o) {
             EXPECT_FALSE(sim(o).simulate);
             EXPECT_FALSE(ppdev(o).port);
             EXPECT_FALSE(o.trace);
             EXPECT_FALSE(o.help || o.version);
             EXPECT_EQ(sim(o).sim_base, 0x378);
             EXPECT_FALSE(sim(o).no_adapter);
             EXPECT_EQ(o.bus, &hw::slow) << "any part may be a slow one";
             EXPECT_EQ(sim(o).sim_part, &hw::fast);
             EXPECT_EQ(sim(o).sim_access_ns, 1000u);
             EXPECT_EQ(sim(o).sim_write_cycle_ms, 3u);
         }},
        {"timing_of_the_simulation",
         {"--simulate", "--sim-part=slow", "--sim-access-ns=500", "--sim-write-cycle-ms=15",
          "--bus=fast"},
         [](const Options& o) {
             EXPECT_EQ(sim(o).sim_part, &hw::slow);
             EXPECT_EQ(sim(o).sim_access_ns, 500u);
             EXPECT_EQ(sim(o).sim_write_cycle_ms, 15u);
             EXPECT_EQ(o.bus, &hw::fast);
         }},
        {"timing_limits",
         {"--simulate", "--sim-part=fast", "--sim-access-ns=100", "--sim-write-cycle-ms=0x64",
          "--bus=slow"},
         [](const Options& o) {
             EXPECT_EQ(sim(o).sim_part, &hw::fast);
             EXPECT_EQ(sim(o).sim_access_ns, 100u);
             EXPECT_EQ(sim(o).sim_write_cycle_ms, 100u);
             EXPECT_EQ(o.bus, &hw::slow);
         }},
        {"access_longest",
         {"--simulate", "--sim-access-ns=1000000", "--sim-write-cycle-ms=1"},
         [](const Options& o) {
             EXPECT_EQ(sim(o).sim_access_ns, 1'000'000u);
             EXPECT_EQ(sim(o).sim_write_cycle_ms, 1u);
         }},
        {"bus_on_hardware",
         {"--port=/dev/parport0", "--bus=fast"},
         [](const Options& o) { EXPECT_EQ(o.bus, &hw::fast); }},
        {"simulate",
         {"--simulate"},
         [](const Options& o) {
             EXPECT_TRUE(sim(o).simulate);
             EXPECT_FALSE(sim(o).memory_file);
             EXPECT_EQ(sim(o).sim_base, 0x378);
         }},
        {"simulate_file",
         {"--simulate=pager.bin"},
         [](const Options& o) {
             EXPECT_TRUE(sim(o).simulate);
             EXPECT_EQ(sim(o).memory_file.value_or(""), "pager.bin");
         }},
        {"sim_base_hex",
         {"--simulate", "--sim-base=0x278"},
         [](const Options& o) { EXPECT_EQ(sim(o).sim_base, 0x278); }},
        {"sim_base_before_simulate",
         {"--sim-base=0x3BC", "--simulate"},
         [](const Options& o) { EXPECT_EQ(sim(o).sim_base, 0x3BC); }},
        {"sim_base_decimal",
         {"--simulate", "--sim-base=888"},
         [](const Options& o) { EXPECT_EQ(sim(o).sim_base, 0x378); }},
        {"sim_base_highest",
         {"--simulate", "--sim-base=0xFFFD"},
         [](const Options& o) { EXPECT_EQ(sim(o).sim_base, 0xFFFD); }},
        {"no_adapter",
         {"--simulate", "--sim-fault=no-adapter"},
         [](const Options& o) {
             EXPECT_TRUE(sim(o).no_adapter);
             EXPECT_FALSE(sim(o).no_pager);
         }},
        {"faults_add_up",
         {"--simulate", "--sim-fault=no-pager", "--sim-fault=never-ready",
          "--sim-fault=stuck-word=5", "--sim-fault=stuck-word=0xFF"},
         [](const Options& o) {
             EXPECT_TRUE(sim(o).no_pager);
             EXPECT_TRUE(sim(o).never_ready);
             EXPECT_EQ(sim(o).stuck_words, (std::vector<unsigned>{5, 255}));
         }},
        {"cs_unwired_is_its_own_fault",
         {"--simulate", "--sim-fault=cs-unwired"},
         [](const Options& o) {
             EXPECT_TRUE(sim(o).cs_unwired);
             EXPECT_FALSE(sim(o).no_pager);
         }},
        {"unplug_after",
         {"--simulate", "--sim-fault=unplug-after=18446744073709551615"},
         [](const Options& o) { EXPECT_EQ(sim(o).unplug_after.value_or(0), ~0ull); }},
        {"trace_with_simulate",
         {"--simulate", "--trace=bus.vcd"},
         [](const Options& o) { EXPECT_EQ(o.trace.value_or(""), "bus.vcd"); }},
        {"port_device",
         {"--port=/dev/parport1"},
         [](const Options& o) {
             EXPECT_EQ(ppdev(o).port.value_or(""), "/dev/parport1");
             EXPECT_FALSE(sim(o).simulate);
         }},
        {"port_base",
         {"--port=0xD010", "--trace=t.vcd"},
         [](const Options& o) { EXPECT_EQ(ppdev(o).port.value_or(""), "0xD010"); }},
        {"port_name_under_dev",
         {"--port=parport1"},
         [](const Options& o) { EXPECT_EQ(ppdev(o).port.value_or(""), "parport1"); }},
        {"port_relative_path",
         {"--port=./pp0"},
         [](const Options& o) { EXPECT_EQ(ppdev(o).port.value_or(""), "./pp0"); }},
        {"port_decimal_base",
         {"--port=888"},
         [](const Options& o) { EXPECT_EQ(ppdev(o).port.value_or(""), "888"); }},
        // --adapter=NAME goes to the back end of that name, which also reads
        // --pins, given before --adapter or after it.
        {"adapter_with_its_pins",
         {"--adapter=ftdi:0403:6011,interface=b", "--pins=cs=D7"},
         [](const Options& o) {
             const FtdiSettings& f = settings_of<FtdiSettings>(o);
             EXPECT_EQ(f.adapter, (ftdi::Selector{0x0403, 0x6011, "", 'B'}));
             EXPECT_EQ(f.pins.value_or(ftdi::PinMap{}).pin(ftdi::Line::cs), 7);
             EXPECT_STREQ(o.back_end->name, "ftdi");
         }},
        {"pins_before_the_adapter",
         {"--pins=loop_out=D7", "--adapter=ftdi"},
         [](const Options& o) {
             const FtdiSettings& f = settings_of<FtdiSettings>(o);
             EXPECT_EQ(f.adapter, ftdi::Selector{});
             ASSERT_TRUE(f.pins);
             EXPECT_EQ(f.pins->pin(ftdi::Line::loop_out), 7);
         }},
        {"help", {"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {"h_is_help", {"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {"version", {"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
        {"form_by_default",
         {"--simulate"},
         [](const Options& o) { EXPECT_EQ(o.command, Command::form); }},
        {"read_to_an_image",
         {"read", "--simulate=m.bin", "-o", "img.bin", "--quiet"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::read);
             EXPECT_EQ(o.output.value_or(""), "img.bin");
             EXPECT_EQ(sim(o).memory_file.value_or(""), "m.bin");
             EXPECT_TRUE(o.quiet);
         }},
        {"show_an_image_as_json",
         {"show", "img.bin", "--json"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::show);
             EXPECT_EQ(o.file.value_or(""), "img.bin");
             EXPECT_TRUE(o.json);
         }},
        {"diff_of_two_files",
         {"diff", "a.hex", "site.profile", "--format=ihex"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::diff);
             EXPECT_EQ(o.file.value_or(""), "a.hex");
             EXPECT_EQ(o.other.value_or(""), "site.profile");
             EXPECT_EQ(o.format, image_file::Format::ihex);
         }},
        {"diff_against_the_pager",
         {"diff", "--simulate", "site.profile"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::diff);
             EXPECT_EQ(o.file.value_or(""), "site.profile");
             EXPECT_FALSE(o.other) << "without B the pager is the other side";
         }},
        {"dump_of_the_pager",
         {"dump", "--quiet", "--no-backup"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::dump);
             EXPECT_FALSE(o.file);
             EXPECT_TRUE(o.quiet && o.no_backup);
         }},
        {"write_on_a_port",
         {"write", "--port=/dev/parport1", "img.bin", "--no-backup"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::write);
             EXPECT_EQ(ppdev(o).port.value_or(""), "/dev/parport1");
             EXPECT_TRUE(o.no_backup);
         }},
        {"probe_of_an_adapter",
         {"probe", "--adapter=ftdi", "--quiet"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::probe);
             EXPECT_EQ(o.back_end, &ftdi_back_end);
             EXPECT_TRUE(o.quiet);
         }},
        {"probe_with_no_adapter_lists_them",
         {"probe"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::probe);
             EXPECT_FALSE(o.back_end->chosen(chosen_settings(o)));
         }},
        {"program_a_batch",
         {"program", "site.profile", "--set", "greeting=HI", "--set=ota=Enable", "--count=3",
          "--step=8", "--log=l.csv", "--stop-on-error", "--force", "--simulate=p-%02d.bin"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::program);
             EXPECT_EQ(o.file.value_or(""), "site.profile");
             EXPECT_EQ(o.sets, (std::vector<std::string>{"greeting=HI", "ota=Enable"}));
             EXPECT_EQ(o.count.value_or(0), 3u);
             EXPECT_EQ(o.step.value_or(0), 8u);
             EXPECT_EQ(o.log.value_or(""), "l.csv");
             EXPECT_TRUE(o.stop_on_error && o.force);
         }},
        {"program_some_pagers_of_a_batch_in_the_order_given",
         {"program", "site.profile", "--count=12", "--only=7,2,12", "--verbose"},
         [](const Options& o) {
             EXPECT_EQ(o.only, (std::vector<unsigned>{7, 2, 12}));
             EXPECT_TRUE(o.verbose);
         }},
        {"restore_for_a_script",
         {"restore", "--yes", "--all", "--simulate"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::restore);
             EXPECT_TRUE(o.yes && o.all);
             EXPECT_FALSE(o.file.has_value());
         }},
        {"backups_of_one_address",
         {"backups", "--address=1000008", "--json"},
         [](const Options& o) {
             EXPECT_EQ(o.command, Command::backups);
             EXPECT_EQ(o.address.value_or(0), 1000008u);
             EXPECT_TRUE(o.json);
         }},
    };
}

// Makes names such as Lines/GoodCommandLine.GivesTheOptions/port_base. Without the generator the
// rows would be numbered, and inserting one would rename those after it.
INSTANTIATE_TEST_SUITE_P(Lines, GoodCommandLine, ::testing::ValuesIn(good_lines()),
                         [](const auto& info) { return info.param.name; });

// One refused command line. The text in names must not be empty: an empty string is found in any
// error, even in no error at all, and the row would then prove nothing.
struct BadCase {
    std::string name;
    Args args;
    std::string names; // the error line must contain this
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// The search for the row's text also proves that there is an error, because an accepted line gives
// an empty one. The message must hold no newline even at its end, as the program adds that itself,
// and no raw ESC, so a hostile looking argument can only appear in its escaped form.
TEST_P(BadCommandLine, GivesOneLineNamingIt) {
    const BadCase& c = GetParam();
    ParseResult r = parse_options(c.args);
    EXPECT_NE(r.error.find(c.names), std::string::npos) << "error: " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "error: " << r.error;
    EXPECT_EQ(r.error.find('\033'), std::string::npos) << "error: " << r.error;
}

std::vector<BadCase> bad_lines() {
    return {
        {"unknown", {"--bogus"}, "unknown option '--bogus'"},
        {"sim_part_unknown", {"--simulate", "--sim-part=medium"}, "--sim-part needs fast or slow"},
        {"sim_part_empty", {"--simulate", "--sim-part="}, "--sim-part needs a value"},
        {"sim_part_without_simulate", {"--sim-part=slow"}, "--sim-part needs --simulate"},
        {"sim_part_twice",
         {"--simulate", "--sim-part=slow", "--sim-part=fast"},
         "--sim-part is given more than once"},
        {"bus_unknown", {"--bus=Fast"}, "--bus needs fast or slow, not 'Fast'"},
        {"bus_twice", {"--bus=fast", "--bus=slow"}, "--bus is given more than once"},
        {"access_too_short", {"--simulate", "--sim-access-ns=99"}, "from 100 to 1000000"},
        {"access_too_long", {"--simulate", "--sim-access-ns=1000001"}, "not '1000001'"},
        {"access_zero", {"--simulate", "--sim-access-ns=0"}, "--sim-access-ns needs"},
        {"access_not_a_number", {"--simulate", "--sim-access-ns=1us"}, "not '1us'"},
        {"access_without_simulate", {"--sim-access-ns=500"}, "--sim-access-ns needs --simulate"},
        {"cycle_zero", {"--simulate", "--sim-write-cycle-ms=0"}, "from 1 to 100"},
        {"cycle_too_long", {"--simulate", "--sim-write-cycle-ms=101"}, "not '101'"},
        {"cycle_negative", {"--simulate", "--sim-write-cycle-ms=-3"}, "not '-3'"},
        {"cycle_without_simulate",
         {"--sim-write-cycle-ms=3"},
         "--sim-write-cycle-ms needs --simulate"},
        {"unknown_with_value", {"--bogus=1"}, "'--bogus=1'"},
        {"not_an_option", {"pager.bin"}, "'pager.bin'"},
        {"short_form", {"-x"}, "'-x'"},
        {"h_with_value", {"-h=1"}, "unknown option '-h=1'"},
        {"empty_argument", {""}, "unknown option ''"},
        {"unknown_after_good", {"--simulate", "--simulte"}, "'--simulte'"},
        {"command_not_first",
         {"--simulate", "read"},
         "the command 'read' must come first: pagerprog read [OPTIONS]"},
        {"simulate_empty_file", {"--simulate="}, "--simulate="},
        {"simulate_twice",
         {"--simulate", "--simulate=a.bin"},
         "--simulate is given more than once"},
        {"sim_base_without_simulate", {"--sim-base=0x278"}, "--sim-base needs --simulate"},
        {"sim_fault_without_simulate", {"--sim-fault=no-adapter"}, "--sim-fault needs --simulate"},
        {"sim_base_no_value", {"--simulate", "--sim-base"}, "--sim-base needs a value"},
        {"sim_base_empty", {"--simulate", "--sim-base="}, "--sim-base needs a value"},
        {"sim_base_zero", {"--simulate", "--sim-base=0"}, "--sim-base needs a port base"},
        {"sim_base_too_high", {"--simulate", "--sim-base=0xFFFE"}, "not '0xFFFE'"},
        {"sim_base_beyond_16_bits", {"--simulate", "--sim-base=0x10000"}, "not '0x10000'"},
        {"sim_base_word", {"--simulate", "--sim-base=lpt1"}, "not 'lpt1'"},
        {"sim_base_bare_0x", {"--simulate", "--sim-base=0x"}, "not '0x'"},
        {"sim_base_negative", {"--simulate", "--sim-base=-1"}, "not '-1'"},
        {"sim_base_trailing_junk", {"--simulate", "--sim-base=0x378h"}, "not '0x378h'"},
        {"sim_base_leading_blank", {"--simulate", "--sim-base= 888"}, "not ' 888'"},
        {"sim_base_twice",
         {"--simulate", "--sim-base=0x278", "--sim-base=0x378"},
         "--sim-base is given more than once"},
        {"fault_unknown", {"--simulate", "--sim-fault=smoke"}, "unknown --sim-fault 'smoke'"},
        {"fault_empty", {"--simulate", "--sim-fault="}, "--sim-fault needs a value"},
        {"fault_no_value", {"--simulate", "--sim-fault"}, "--sim-fault needs a value"},
        {"stuck_word_too_high",
         {"--simulate", "--sim-fault=stuck-word=256"},
         "stuck-word needs a word address from 0 to 255, not '256'"},
        {"stuck_word_empty", {"--simulate", "--sim-fault=stuck-word="}, "stuck-word"},
        {"unplug_after_zero", {"--simulate", "--sim-fault=unplug-after=0"}, "unplug-after"},
        {"unplug_after_twice",
         {"--simulate", "--sim-fault=unplug-after=100", "--sim-fault=unplug-after=200000"},
         "--sim-fault=unplug-after is given twice"},
        {"unplug_after_overflow",
         {"--simulate", "--sim-fault=unplug-after=18446744073709551616"},
         "unplug-after"},
        {"port_no_value", {"--port"}, "--port needs a value"},
        {"port_empty", {"--port="}, "--port needs a value"},
        {"port_twice", {"--port=0x378", "--port=0x278"}, "--port is given more than once"},
        // --port is a device path, a parportN name or a base; nothing else.
        {"port_word", {"--port=lp0"}, "--port needs a device such as /dev/parport0"},
        {"port_parport_without_number", {"--port=parport"}, "not 'parport'"},
        {"port_base_trailing_junk", {"--port=0x378h"}, "not '0x378h'"},
        {"port_base_zero", {"--port=0"}, "not '0'"},
        {"port_base_beyond_16_bits", {"--port=0x10000"}, "not '0x10000'"},
        {"port_escape", {"--port=\033[2J"}, "not '\\x1b[2J'"},
        {"trace_no_value", {"--simulate", "--trace"}, "--trace needs a value"},
        {"trace_twice", {"--trace=a.vcd", "--trace=b.vcd"}, "--trace is given more than once"},
        {"port_and_simulate",
         {"--port=/dev/parport0", "--simulate"},
         "--port and --simulate exclude each other"},
        {"adapter_unknown_name",
         {"--adapter=ch341"},
         "unknown adapter 'ch341' (known: --adapter=ftdi[:VID:PID]"},
        {"bad_pins_before_the_adapter",
         {"--pins=cs=D0", "--adapter=ftdi"},
         "--pins: CS and SK share D0; give each line its own pin"},
        {"adapter_and_port",
         {"--port=0x378", "--adapter=ftdi"},
         "options --adapter and --port exclude each other"},
        {"every_back_end_at_once",
         {"--adapter=ftdi", "--simulate", "--port=0x378"},
         "options --port and --simulate exclude each other"},
        {"help_with_value", {"--help=all"}, "--help takes no value"},
        {"version_with_value", {"--version=1"}, "--version takes no value"},
        // Control characters in an argument are shown, not sent: the error
        // stays one line and puts no escape sequence on the terminal.
        {"newline_in_option", {"--x\ny"}, "'--x\\x0ay'"},
        {"escape_in_fault", {"--simulate", "--sim-fault=\033[2J"}, "'\\x1b[2J'"},
        {"escape_in_base", {"--simulate", "--sim-base=\033c"}, "not '\\x1bc'"},
        {"unknown_command", {"flash"}, "unknown command 'flash' (commands: read, write"},
        {"unknown_command_names_probe", {"flash"}, ", probe, backups, restore)"},
        {"probe_of_a_file",
         {"probe", "--simulate", "img.bin"},
         "probe takes no file, not 'img.bin'"},
        {"probe_without_image_options",
         {"probe", "--json"},
         "--json belongs to show, read and backups"},
        {"command_option_on_the_form",
         {"--json"},
         "--json belongs to show, read and backups, not to the form"},
        {"json_on_program",
         {"program", "p", "--json"},
         "--json belongs to show, read and backups, not to program"},
        {"output_on_write", {"write", "i", "-o", "x"}, "-o belongs to read, not to write"},
        {"write_without_image", {"write", "--simulate"}, "write needs an image file"},
        {"program_without_profile", {"program"}, "program needs a profile"},
        {"two_files", {"verify", "a.bin", "b.bin"}, "verify takes one file, not also 'b.bin'"},
        {"read_with_a_file", {"read", "x.bin"}, "read takes no file but -o IMAGE"},
        {"diff_without_a_file", {"diff", "--simulate"}, "diff needs an image or profile"},
        {"diff_of_three_files", {"diff", "a", "b", "c"}, "diff compares two files, not also 'c'"},
        {"dump_of_two_files", {"dump", "a", "b"}, "dump takes one file, not also 'b'"},
        {"json_on_dump",
         {"dump", "--json"},
         "--json belongs to show, read and backups, not to dump"},
        {"set_on_diff",
         {"diff", "a", "--set", "ota=Enable"},
         "--set belongs to program and verify, not to diff"},
        {"step_without_count", {"program", "p", "--step=8"}, "--step is for a batch (--count=N)"},
        {"first_without_count", {"program", "p", "--first=2"}, "--first resumes a batch"},
        {"first_beyond_the_batch",
         {"program", "p", "--count=3", "--first=4"},
         "--first needs a pager of the batch from 1 to 3, not '4'"},
        {"first_zero",
         {"program", "p", "--count=3", "--first=0"},
         "--first needs a pager of the batch from 1 to 3, not '0'"},
        {"first_not_a_number",
         {"program", "p", "--first=x", "--count=12"},
         "--first needs a pager of the batch from 1 to 12, not 'x'"},
        {"dry_run_in_a_batch",
         {"program", "p", "--count=3", "--dry-run"},
         "--dry-run looks at one pager; leave --count out"},
        {"dry_run_with_a_log",
         {"program", "p", "--dry-run", "--log=l.csv"},
         "--dry-run programs no pager to log"},
        {"only_without_count",
         {"program", "p", "--only=2"},
         "--only programs some pagers of a batch"},
        {"only_beyond_the_batch",
         {"program", "p", "--count=4", "--only=2,5"},
         "--only needs a pager of the batch from 1 to 4, not '5'"},
        {"only_empty_item", {"program", "p", "--count=4", "--only=2,"}, "from 1 to 4, not ''"},
        {"only_twice", {"program", "p", "--count=4", "--only=2,3,2"}, "--only names pager 2 twice"},
        {"only_with_first",
         {"program", "p", "--count=4", "--first=2", "--only=3"},
         "options --only and --first exclude each other"},
        {"backups_with_an_adapter",
         {"backups", "--simulate"},
         "backups reads the backups folder only and touches no adapter; leave out --simulate"},
        {"backups_with_a_bus", {"backups", "--bus=fast"}, "--bus belongs to"},
        {"backups_of_a_file", {"backups", "x.bin"}, "backups takes no file, not 'x.bin'"},
        {"address_too_high",
         {"backups", "--address=2097152"},
         "--address needs a pager address A from 0 to 2097151, not '2097152'"},
        {"yes_on_write", {"write", "i.bin", "--yes"}, "--yes belongs to restore, not to write"},
        {"all_on_program", {"program", "p", "--all"}, "--all belongs to write and restore"},
        {"restore_of_two_files",
         {"restore", "a.bin", "b.bin"},
         "restore takes one file, not also 'b.bin'"},
        {"address_on_read", {"read", "--address=8"}, "--address belongs to backups, not to read"},
        {"verbose_on_write",
         {"write", "i.bin", "--verbose"},
         "--verbose belongs to verify, diff and program, not to write"},
        {"count_zero", {"program", "p", "--count=0", "--step=8"}, "--count needs a number"},
        {"step_too_far", {"program", "p", "--count=2", "--step=2097152"}, "--step needs"},
        {"stop_on_error_alone", {"program", "p", "--stop-on-error"}, "is for a batch"},
        {"trace_in_a_batch",
         {"program", "p", "--count=2", "--step=8", "--simulate", "--trace=t.vcd"},
         "--trace records one pager"},
        {"force_with_value", {"program", "p", "--force=yes"}, "--force takes no value"},
    };
}

// The prefix Lines may be used again because the fixture differs; gtest joins the two into the
// full name. The row names follow the same rules as in the good list.
INSTANTIATE_TEST_SUITE_P(Lines, BadCommandLine, ::testing::ValuesIn(bad_lines()),
                         [](const auto& info) { return info.param.name; });

// Checks the number reader on its own, at the edges the options rest on: a limit and one past it,
// a lone 0x, signs, blanks, trailing letters and 64-bit overflow. 007 gives 7, so a leading zero
// does not mean octal.
TEST(ParseNumber, HexOrDecimalUpToTheLimit) {
    struct Case {
        const char* text;
        std::uint64_t max;
        bool ok;
        // Read only where ok is true; the 0 in the refused rows is a filler.
        std::uint64_t value;
    } const cases[] = {
        {"0", 255, true, 0},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0x0", 255, true, 0},
        {"0xff", 255, true, 255},
        {"0XFF", 255, true, 255},
        {"0x100", 255, false, 0},
        {"007", 255, true, 7},
        {"", 255, false, 0},
        {"0x", 255, false, 0},
        {"1a", 255, false, 0},
        {"0x1g", 255, false, 0},
        {"+1", 255, false, 0},
        {"-1", 255, false, 0},
        {" 1", 255, false, 0},
        {"1 ", 255, false, 0},
        {"0x0000000000000001", ~0ull, true, 1},
        {"0x00000000000000001", ~0ull, false, 0}, // more hex digits than 64 bits hold
        {"18446744073709551615", ~0ull, true, ~0ull},
        {"18446744073709551616", ~0ull, false, 0},
        {"0xFFFFFFFFFFFFFFFF", ~0ull, true, ~0ull},
    };
    for (const Case& c : cases) {
        // A marker that no row expects as its value. When the text is refused, the marker must
        // still be there, which holds parse_number to leaving the caller's variable alone on
        // failure. It also exposes a success that forgot to store the value.
        std::uint64_t v = 12345;
        EXPECT_EQ(parse_number(c.text, c.max, v), c.ok) << "'" << c.text << "'";
        if (c.ok)
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        else
            EXPECT_EQ(v, 12345u) << "'" << c.text << "' changed the result";
    }
}

// ---- The built binary --------------------------------------------------

// How a stream of the child is connected.
// Empty: a pipe already at its end, for input that is no terminal.
enum class Stream { Pipe, Empty, Pty };

// What run_binary learned about one run. Since stderr has a pipe in all modes, err is filled
// whether or not a pty is used. Output to stdout lands in out for Stream::Pipe and in terminal for
// Stream::Pty. Without a pty, terminal stays empty and termios_kept stays true, so checking them
// says nothing then.
struct BinaryRun {
    int status = -1;          // exit status, or 128 + signal
    std::string out, err;     // what came through stdout and stderr pipes
    std::string terminal;     // what was written to the pty
    bool termios_kept = true; // the pty's modes are the same afterwards
};

// Collects what can be read until end of file or an error. On a non-blocking descriptor the error
// for no data at present also ends it, and that is how run_binary uses it. On a blocking one it
// would wait for the last writer to close.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            s.append(buf, std::size_t(n));
            continue;
        }
        // A signal can interrupt the read before data arrives; that is no end of the stream, so it
        // tries again.
        if (n < 0 && errno == EINTR) continue;
        return s;
    }
}

// Runs the built program once and returns its status and streams. It wires up pipes and, if asked,
// a pty, forks, reads all outputs together until stdout and stderr close, reaps the child, and
// last compares the terminal modes. A null term removes TERM from the child's environment. For
// input, Pipe and Empty come to the same: a pipe that is already at its end.
BinaryRun run_binary(const Args& args, Stream in, Stream out, const char* term = "xterm") {
    BinaryRun r;
    int master = -1, slave = -1;
    if (in == Stream::Pty || out == Stream::Pty) {
        // A new pty would otherwise report a size of 0 by 0. 80 columns by 25 rows is the smallest
        // size the program's own message asks for.
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        // The ASSERT macros cannot be used here because they return without a value and this
        // function returns one, so a failed set-up is recorded with ADD_FAILURE.
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
    }
    struct termios before {};
    // Taken before the fork, so that nothing the child does can be in it.
    if (slave >= 0) tcgetattr(slave, &before);
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // All three pipes are made whatever the modes are, which lets the closing further down be the
    // same for all runs. pipe() gives 0 on success, so any true value is a failure.
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) ADD_FAILURE() << "pipe";
    pid_t pid = fork();
    if (pid == 0) {
        // Picks the source for one standard stream: the pty's slave side, the empty input pipe, or
        // the pipe end passed in, which matters only for Stream::Pipe.
        auto connect = [&](Stream s, int fd, int pipe_end) {
            int src = s == Stream::Pty ? slave : s == Stream::Empty ? in_pipe[0] : pipe_end;
            dup2(src, fd);
        };
        if (slave >= 0) {
            // A process can take a controlling terminal only as leader of a session that has none.
            // setsid makes the child such a leader, and TIOCSCTTY then attaches the pty, so that
            // /dev/tty in the child means this pty and not the terminal the tests were started
            // from.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        }
        connect(in, 0, in_pipe[0]);
        connect(out, 1, out_pipe[1]);
        // stderr goes to its own pipe even when the rest is on the pty, so the tests can tell an
        // error line from screen output.
        dup2(err_pipe[1], 2);
        // Must come after the dup2 calls, which need these descriptors. Among those closed is the
        // child's copy of the write end of its own input pipe; left open, it would keep stdin from
        // ever reaching its end. Descriptors inherited from the test runner go too.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        unsetenv("PAGERPROG_PASSWORD"); // no setting of the user's
        // Points the configuration folder away from the user's own, so that the result does not
        // depend on whose machine runs the test.
        setenv("XDG_CONFIG_HOME", "/nonexistent/pagerprog-test", 1);
        if (term)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
        // execv wants pointers to non-const characters, hence the casts. The pointers borrow the
        // strings in args, which stay alive until execv replaces the process, and the list must
        // end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(PAGERPROG_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit leaves out the exit handlers and the buffered output
        // copied from the test process, which would otherwise be run and printed a second time.
        // The tests below expect 0, 1, 2 or some nonzero status with a given message, so 127 does
        // not pass for a good run.
        _exit(127);
    }
    // The parent has to give up its copies of the write ends. As long as it held one, its own
    // reads would not see the end of that pipe, and the loop below would go on until its time ran
    // out.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    close(in_pipe[1]); // the program's input pipe is at its end at once
    // Read everything while the child runs, so that no stream fills up.
    std::vector<pollfd> fds{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // Pushed last so that it gets index 2, which matches the third entry of sinks. The order of
    // the two lists must stay the same.
    if (master >= 0) fds.push_back({master, POLLIN, 0});
    std::string* sinks[] = {&r.out, &r.err, &r.terminal};
    // Counts stdout and stderr only. The pty cannot signal the end, because the parent itself
    // keeps the slave side open for the later look at its modes.
    int open_pipes = 2;
    int waited = 0;
    while (open_pipes > 0 && waited < 10000) {
        int n = poll(fds.data(), fds.size(), 100);
        // Only polls that time out add to the count, so a child that keeps writing is not cut off.
        // It takes 100 silent rounds of 100 ms to reach 10000, about ten seconds of silence in
        // total over the run.
        waited += n == 0 ? 100 : 0;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP counts too: when the writer is gone and no data is left, poll may report the
            // hang-up alone, and it takes a read returning 0 to notice the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, std::size_t(got));
            } else if (i < 2) {
                // poll skips entries with a negative descriptor, so a finished pipe no longer
                // wakes it. The real descriptor is still in out_pipe or err_pipe and is closed at
                // the end.
                fds[i].fd = -1;
                --open_pipes;
            } else {
                fds[i].fd = -1; // pty closed
            }
        }
    }
    int ws = 0;
    if (open_pipes > 0) kill(pid, SIGKILL); // hung: fail below, never hang the suite
    // Waiting here also means that the child has written all it ever will before the rest of the
    // pty is drained below.
    waitpid(pid, &ws, 0);
    // A normal exit gives its own code, and death by a signal gives 128 plus its number, as shells
    // do. A child killed above for hanging shows as 128 + 9 = 137, which no test expects.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    if (master >= 0) {
        // With the slave side still open in this process the master has no end of file, and a
        // plain read would block for good. Non-blocking, it fails as soon as nothing is left, and
        // drain returns.
        fcntl(master, F_SETFL, O_NONBLOCK);
        r.terminal += drain(master);
        struct termios after {};
        // Read through the slave kept open since before the fork, so both snapshots are of the
        // same terminal. It has to happen before the two closes below.
        tcgetattr(slave, &after);
        // Echo and line editing live in the local flags, and the translation of line ends in the
        // input and output flags; these are what a screen program switches and has to put back.
        r.termios_kept = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                         before.c_oflag == after.c_oflag;
        close(master);
        close(slave);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
}

// The usage line as it is printed, with the newline that the constant itself lacks.
std::string usage() {
    return std::string(usage_line) + "\n";
}

// What follows a usage error's line: where the usage is, not the usage.
const std::string try_help = "Try 'pagerprog --help' for more information.\n";

TEST(Binary, BadOptionGivesTheErrorAndWhereTheHelpIsOnly) {
    // On a terminal, so that a screen started too early would show.
    BinaryRun r = run_binary({"--simulate", "--sim-base=0x378x"}, Stream::Pty, Stream::Pty);
    // Status 2 is kept for a bad command line; the tests further down expect 1 when the line is
    // good but the program cannot run.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pagerprog: --sim-base needs a port base from 0x1 to 0xFFFD such as 0x378, "
                     "not '0x378x'\n" +
                         try_help);
    EXPECT_EQ(r.terminal, "") << "the screen started before the options were checked";
    EXPECT_TRUE(r.termios_kept);
}

TEST(Binary, EveryBadLineEndsWithStatus2AndTwoLines) {
    for (const BadCase& c : bad_lines()) {
        // There is deliberately no terminal on either side here. If the program looked for one
        // before checking its options, it would end with status 1 and the terminal message
        // instead.
        BinaryRun r = run_binary(c.args, Stream::Empty, Stream::Pipe);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        ParseResult p = parse_options(c.args);
        // The expected line comes from calling the parser in this process, so the program must
        // print the parser's message unchanged between its own prefix and the help hint.
        EXPECT_EQ(r.err, "pagerprog: " + p.error + "\n" + try_help) << c.name;
    }
}

TEST(Binary, HelpAndVersion) {
    BinaryRun help = run_binary({"--help"}, Stream::Empty, Stream::Pipe);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // help starts with the usage line.
    EXPECT_EQ(help.out.rfind(usage(), 0), 0u) << help.out;
    for (const char* option : {"--simulate", "--sim-base", "--sim-fault", "--port", "--trace"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    BinaryRun version = run_binary({"--version"}, Stream::Empty, Stream::Pipe);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string(version_text) + "\n");
}

// --help names every fault the parser knows (as its error lists them), and
// -h prints the same text.
TEST(Binary, HelpListsEveryFaultAndHIsHelp) {
    // A question mark is no fault name, so the parser answers with its error, which lists the
    // names it does know. Reading the list from there means that a newly added fault is looked for
    // in the help without a change to this test.
    const std::string known = parse_options({"--simulate", "--sim-fault=?"}).error;
    const std::size_t open = known.find("(known: ");
    ASSERT_NE(open, std::string::npos) << known;
    std::vector<std::string> faults;
    // The marker is 8 characters long, and the list runs from there to the last closing bracket.
    // For an error that was just (known: a, b) the marker is at 0 and the bracket at 12, so 12 - 0
    // - 8 = 4 characters remain: a, b.
    std::string list = known.substr(open + 8, known.rfind(')') - open - 8);
    // Splits at each comma and blank. With the list a, b of size 4, the first comma is at 1, so a
    // is taken and at becomes 3; no further comma is found, so the end 4 stands in, b is taken,
    // and at becomes 6, past the size, which ends the loop.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(", ", at);
        if (comma == std::string::npos) comma = list.size();
        faults.push_back(list.substr(at, comma - at));
        at = comma + 2;
    }
    ASSERT_FALSE(faults.empty());
    BinaryRun help = run_binary({"--help"}, Stream::Empty, Stream::Pipe);
    for (const std::string& f : faults)
        EXPECT_NE(help.out.find(f), std::string::npos) << "--help does not name " << f;
    BinaryRun h = run_binary({"-h"}, Stream::Empty, Stream::Pipe);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.out, help.out);
}

// Into a full output the text never arrives: status 1 and one line saying
// why. The full device is this test's own (the twin of /dev/full, made in
// its scratch folder), never the machine's.
TEST(Binary, HelpAndVersionIntoAFullDeviceEndWithStatus1) {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/pagerprog-full.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string full = std::string(dir) + "/full", err = std::string(dir) + "/err";
    // Making a device node normally needs root. If it is refused, usable turns false, the program
    // is not run, and the test is skipped at the end.
    bool usable = mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    if (usable) { // a file system mounted nodev refuses to open it
        const int fd = open(full.c_str(), O_WRONLY);
        // Tries the node out before trusting it: opening must work and a write must fail with
        // exactly ENOSPC. errno is read straight after the failed write, before close could change
        // it.
        usable = fd >= 0 && write(fd, "x", 1) < 0 && errno == ENOSPC;
        if (fd >= 0) close(fd);
    }
    if (usable) {
        for (const char* args : {"--help", "-h", "--version"}) {
            // A shell is used because run_binary can offer only pipes and a pty, not a device
            // file. The leading colon gives the program an empty input pipe, and the status of a
            // pipeline is that of its last command, here the program. The redirection empties the
            // error file anew for each option.
            const std::string cmd = ": | '" PAGERPROG_BINARY "' " + std::string(args) + " >'" +
                                    full + "' 2>'" + err + "'";
            const int st = std::system(cmd.c_str());
            // std::system returns a wait status and not an exit code, so it has to be unpacked
            // first.
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << args << ": status " << st;
            std::string text;
            if (FILE* f = std::fopen(err.c_str(), "r")) {
                char buf[512];
                text.assign(buf, std::fread(buf, 1, sizeof buf, f));
                std::fclose(f);
            }
            EXPECT_NE(text.find("pagerprog: cannot write the "), std::string::npos)
                << args << ": " << text;
            // The line must also carry the system's own text for a full device, which shows that
            // the cause was still known when the message was made.
            EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << args << ": " << text;
        }
    }
    // The clean-up stands before the skip because GTEST_SKIP returns from the test at once. The
    // files go first, as rmdir removes only an empty folder; an unlink of a file that was not made
    // simply fails.
    unlink(err.c_str());
    unlink(full.c_str());
    rmdir(dir);
    if (!usable) GTEST_SKIP() << "cannot make a working device node here (needs root)";
}

// A file name in an error is escaped like an option value: its ESC does not
// reach stderr raw.
TEST(Binary, FileNamesInErrorsAreEscaped) {
    // The folder does not exist, so opening a file in it must fail and the name must turn up in
    // the message. The name carries a colour sequence with a raw ESC.
    const std::string name = "/nonexistent/pager\033[31m";
    for (const Args& args :
         {Args{"--simulate=" + name + ".bin"}, Args{"--simulate", "--trace=" + name + ".vcd"}}) {
        // Run on a pty, so that the lack of a terminal cannot be what ends the run.
        BinaryRun r = run_binary(args, Stream::Pty, Stream::Pty);
        EXPECT_NE(r.status, 0) << args.back();
        // The search stops at the dot, so the same text fits both the .bin and the .vcd name.
        EXPECT_NE(r.err.find("/nonexistent/pager\\x1b[31m."), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
    }
}

// When both streams are wrong, the input is the one reported, as the first row shows. The exact
// comparison further down allows one line and no hint about --help, because the command line
// itself was good.
TEST(Binary, NotATerminalIsOneLineAndStatus1) {
    struct Case {
        const char* name;
        Stream in, out;
        const char* names;
    } const cases[] = {
        {"neither", Stream::Empty, Stream::Pipe, "standard input is not a terminal"},
        {"stdin_pipe", Stream::Pipe, Stream::Pty, "standard input is not a terminal"},
        {"stdout_pipe", Stream::Pty, Stream::Pipe, "standard output is not a terminal"},
    };
    for (const Case& c : cases) {
        // The empty line stands for real hardware. It must give the same message as the
        // simulation, so the terminal has to be checked before any trouble with a port is
        // reported.
        for (const Args& args : {Args{"--simulate"}, Args{}}) {
            BinaryRun r = run_binary(args, c.in, c.out);
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_EQ(r.terminal, "") << c.name;
            EXPECT_EQ(r.err, std::string("pagerprog: ") + c.names +
                                 "; run pagerprog in a terminal of 80 x 25 or larger\n")
                << c.name;
        }
    }
}

// Both streams are a terminal here, but its type is unusable: unknown, not set, without cursor
// movement, or with an ESC in its name. In that last case the ESC is shown as a question mark,
// unlike the \x1b form used for option values.
TEST(Binary, TerminalNcursesCannotDriveIsOneLineAndStatus1) {
    struct Case {
        const char* term;
        const char* names;
    } const cases[] = {
        {"no-such-terminal", "cannot drive terminal type 'no-such-terminal'"},
        {nullptr, "TERM is not set"},
        {"dumb", "terminal type 'dumb' cannot place the cursor"},
        {"x\033[2J", "cannot drive terminal type 'x?[2J'"},
    };
    for (const Case& c : cases) {
        BinaryRun r = run_binary({"--simulate"}, Stream::Pty, Stream::Pty, c.term);
        // A label for failure messages only; building a string from the null TERM would be
        // undefined behaviour.
        const std::string term = c.term ? c.term : "(unset)";
        EXPECT_EQ(r.status, 1) << term;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << term << ": " << r.err;
        // The first newline must be the last character, which makes it exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << term << ": " << r.err;
        EXPECT_TRUE(r.termios_kept) << term;
        EXPECT_EQ(r.terminal, "") << term << ": refused only after sending to the terminal";
    }
}

} // namespace
} // namespace pager
