// The configuration file's adapter settings under the command line: the
// file's adapter and pins run when the line names no adapter, any adapter
// option of the line goes over both (--pins over the file's pins alone), the
// search runs only when neither names one, and each bad line is one line
// naming the file and line, not a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "ch341a/backend.h"
#include "ftdi/backend.h"
#include "ppdev/backend.h"

namespace pager {
namespace {

const char* const path = "/home/u/.config/pagerprog/pagerprog.conf";

AdapterConfig config(const std::string& contents) {
    ConfigFile f;
    f.path = path;
    f.state = ConfigFile::State::read;
    f.contents = contents;
    return adapter_config(f);
}

struct Good {
    const char* name;
    const char* file;
    std::vector<std::string> line;
    const char* back_end;
    bool searching;
};

class ConfiguredAdapter : public ::testing::TestWithParam<Good> {};

TEST_P(ConfiguredAdapter, RunsUnderTheCommandLine) {
    const Good& c = GetParam();
    ParseResult r = parse_options(c.line, config(c.file));
    ASSERT_EQ(r.error, "");
    EXPECT_STREQ(r.options.back_end->name, c.back_end);
    EXPECT_EQ(r.options.searching, c.searching);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfiguredAdapter,
    ::testing::Values(
        Good{"nothing_named_searches", "password = 5\n", {}, "ppdev", true},
        Good{"file_adapter", "adapter = ch341a\n", {"read"}, "ch341a", false},
        Good{"file_ftdi_with_ids", "adapter = ftdi:0403:6014\n", {}, "ftdi", false},
        Good{"file_port", "adapter = /dev/parport1\n", {}, "ppdev", false},
        Good{"file_base", "adapter = 0xD010\n", {}, "ppdev", false},
        Good{"line_adapter_over_file",
             "adapter = ch341a\npins = cs=D1\n",
             {"--adapter=ftdi"},
             "ftdi",
             false},
        Good{"line_simulate_over_file", "adapter = ch341a\n", {"--simulate"}, "simulate", false},
        Good{"line_port_over_file", "adapter = ftdi\n", {"--port=parport0"}, "ppdev", false},
        Good{"line_pins_with_file_adapter",
             "adapter = ch341a\n",
             {"--pins=power=D1"},
             "ch341a",
             false},
        Good{"help_with_a_bad_file", "adapter = nonsense\n", {"--help"}, "ppdev", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfiguredAdapter, TheFilesSelectorAndPinsReachTheBackEnd) {
    ParseResult r = parse_options({}, config("adapter = ftdi:0403:6011,interface=B\n"
                                             "pins = cs=D7\n"));
    ASSERT_EQ(r.error, "");
    const FtdiSettings& s = settings_of<FtdiSettings>(r.options);
    ASSERT_TRUE(s.adapter && s.pins);
    EXPECT_EQ(s.adapter->pid, 0x6011);
    EXPECT_EQ(s.adapter->interface, 'B');
    EXPECT_EQ(s.pins->bit(ftdi::Line::cs), 0x80);
    EXPECT_EQ(
        settings_of<PpdevSettings>(parse_options({}, config("adapter = 0xD010")).options).port,
        "0xD010");
}

TEST(ConfiguredAdapter, TheLinesPinsGoOverTheFiles) {
    ParseResult r = parse_options({"--pins=cs=D1"}, config("adapter = ch341a\npins = cs=D2\n"));
    ASSERT_EQ(r.error, "");
    const Ch341aSettings& s = settings_of<Ch341aSettings>(r.options);
    ASSERT_TRUE(s.pins);
    EXPECT_EQ(s.pins->bit(ch341a::Line::cs), 0x02);
}

TEST(ConfiguredAdapter, SearchLinesAreCarriedInOrder) {
    ParseResult r =
        parse_options({}, config("search = ftdi:0403:6001\nsearch = ftdi:0403:6014,serial=A1\n"));
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.searching);
    EXPECT_EQ(r.options.search,
              (std::vector<std::string>{"ftdi:0403:6001", "ftdi:0403:6014,serial=A1"}));
}

struct Bad {
    const char* name;
    const char* file;
    std::vector<std::string> line;
    std::string error; // after "PATH:"
};

class BadConfiguredAdapter : public ::testing::TestWithParam<Bad> {};

TEST_P(BadConfiguredAdapter, IsOneLineNamingTheFilesLine) {
    const Bad& c = GetParam();
    ParseResult r = parse_options(c.line, config(c.file));
    EXPECT_EQ(r.error, std::string(path) + ":" + c.error);
    EXPECT_FALSE(r.usage) << "the file's fault, not the command line's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfiguredAdapter,
    ::testing::Values(
        Bad{"pins_without_adapter",
            "pins = cs=D1\n",
            {},
            "1: pins are the wiring of the configured adapter: give adapter = ... in the file"},
        Bad{"pins_for_a_port",
            "adapter = 0x378\npins = cs=D1\n",
            {},
            "2: pins are the wiring of a USB adapter; adapter = 0x378 is a port: leave pins out"},
        Bad{"bad_pins",
            "adapter = ch341a\n\npins = cs=D3\n",
            {},
            "3: pins: --pins: CS and SK share D3; give each line its own pin"},
        Bad{"bad_selector",
            "adapter = ch341a:1a86:zz\n",
            {},
            "1: adapter: --adapter=ch341a:VID:PID needs two hexadecimal USB ids such as "
            "ch341a:1a86:5512"},
        Bad{"adapter_twice",
            "adapter = ch341a\nadapter = ftdi\n",
            {"--simulate"},
            "2: adapter is set a second time (first on line 1); keep one"},
        Bad{"bad_search_ids",
            "search = ftdi:0403\n",
            {"--simulate"},
            "1: search: unknown adapter 'ftdi:0403' (known: "
            "--adapter=ftdi[:VID:PID][,serial=S][,interface=A|B|C|D])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadConfiguredAdapter, ASearchLineNamesTheAdaptersSearchedFor) {
    ParseResult r = parse_options({}, config("search = parport0\n"));
    const std::string& e = r.error;
    EXPECT_EQ(e.rfind(std::string(path) + ":1: search needs an adapter the search looks for (", 0),
              0u)
        << e;
    EXPECT_NE(e.find("--adapter=ch341a[:VID:PID]"), std::string::npos) << e;
    EXPECT_TRUE(e.ends_with("), not 'parport0'")) << e;
}

TEST(BadConfiguredAdapter, AnUnknownOneNamesTheAdaptersAndThePortForm) {
    ParseResult r = parse_options({}, config("adapter = ch342\n"));
    EXPECT_EQ(r.error.rfind(std::string(path) + ":1: adapter 'ch342' is no USB adapter (", 0), 0u)
        << r.error;
    EXPECT_NE(r.error.find("nor a port: --port needs a device"), std::string::npos) << r.error;
}

} // namespace
} // namespace pager
