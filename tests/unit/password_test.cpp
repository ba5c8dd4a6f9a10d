// The pager's password word: environment, config file, default, and bad
// values in each place. No message may contain the value.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "image/password.h"
#include "image/settings.h"
#include "support/temp_dir.h"

namespace pager {
namespace {

const char* const path = "/home/u/.config/pagerprog/pagerprog.conf";

ConfigFile file_with(const std::string& contents) {
    ConfigFile f;
    f.path = path;
    f.state = ConfigFile::State::read;
    f.contents = contents;
    return f;
}

ConfigFile missing_file() {
    ConfigFile f;
    f.path = path;
    return f;
}

struct GoodCase {
    const char* name;
    const char* variable; // nullptr: unset
    ConfigFile file;
    std::uint32_t value;
};

class PasswordGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PasswordGood, GivesTheValue) {
    const GoodCase& c = GetParam();
    PasswordResult r = resolve_password(c.variable, c.file);
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(*r.value, c.value);
    EXPECT_TRUE(r.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PasswordGood,
    ::testing::Values(
        GoodCase{"default_without_either", nullptr, missing_file(), 0x3D94},
        GoodCase{"default_without_home", nullptr, ConfigFile{}, 0x3D94},
        GoodCase{"variable_hex", "0x1234", missing_file(), 0x1234},
        GoodCase{"variable_hex_upper", "0XABCD", missing_file(), 0xABCD},
        GoodCase{"variable_decimal", "4660", missing_file(), 4660},
        GoodCase{"variable_zero", "0", missing_file(), 0},
        GoodCase{"variable_top", "0xFFFF", missing_file(), 0xFFFF},
        GoodCase{"variable_top_decimal", "65535", missing_file(), 0xFFFF},
        GoodCase{"variable_blanks_around", " 0x00ff\t", missing_file(), 0xFF},
        GoodCase{"variable_wins_over_file", "17", file_with("password = 0x2222\n"), 17},
        GoodCase{"variable_wins_over_bad_file", "17", file_with("garbage\n"), 17},
        GoodCase{"file_hex", nullptr, file_with("password = 0x2222\n"), 0x2222},
        GoodCase{"file_decimal_no_blanks", nullptr, file_with("password=300"), 300},
        GoodCase{
            "file_comments_blank_lines_crlf", nullptr,
            file_with("# pager password\r\n\r\n; old style comment\r\n  password =  0x0102 \r\n"),
            0x0102},
        GoodCase{"file_byte_order_mark", nullptr, file_with("\xEF\xBB\xBFpassword = 5\n"), 5},
        GoodCase{"file_without_password_line", nullptr, file_with("# nothing set yet\n"), 0x3D94},
        GoodCase{"file_empty", nullptr, file_with(""), 0x3D94}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    const char* variable;
    ConfigFile file;
    const char* where;  // the message must contain this
    const char* secret; // and must not contain this
};

class PasswordBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(PasswordBad, NamesTheSourceNotTheValue) {
    const BadCase& c = GetParam();
    PasswordResult r = resolve_password(c.variable, c.file);
    EXPECT_FALSE(r.value);
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    if (c.secret[0]) {
        EXPECT_EQ(r.error.find(c.secret), std::string::npos) << r.error;
    }
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PasswordBad,
    ::testing::Values(
        BadCase{"variable_too_big", "65536", missing_file(), "PAGERPROG_PASSWORD", "65536"},
        BadCase{"variable_hex_too_big", "0x1BEEF", missing_file(), "PAGERPROG_PASSWORD", "BEEF"},
        BadCase{"variable_negative", "-42", missing_file(), "PAGERPROG_PASSWORD", "42"},
        BadCase{"variable_letters", "secret", missing_file(), "PAGERPROG_PASSWORD", "secret"},
        BadCase{"variable_bare_prefix", "0x", missing_file(), "PAGERPROG_PASSWORD", ""},
        BadCase{"variable_trailing_junk", "123abc", missing_file(), "PAGERPROG_PASSWORD", "123abc"},
        BadCase{"variable_empty", "", missing_file(), "PAGERPROG_PASSWORD is set but empty", ""},
        BadCase{"file_value_too_big", nullptr, file_with("# x\n\npassword = 0x1BEEF\n"),
                "pagerprog.conf:3:", "BEEF"},
        BadCase{"file_value_empty", nullptr, file_with("password =\n"), "pagerprog.conf:1:", ""},
        BadCase{"file_value_words", nullptr, file_with("password = hunter\n"),
                "pagerprog.conf:1:", "hunter"},
        BadCase{"file_unknown_setting", nullptr, file_with("pasword = 0x1234\n"),
                "unknown setting 'pasword'", "1234"},
        BadCase{"file_unknown_key_with_digits_not_echoed", nullptr, file_with("0x7777 = 1\n"),
                "pagerprog.conf:1: unknown setting", "7777"},
        BadCase{"file_line_without_equals", nullptr, file_with("password 0x4321\n"),
                "pagerprog.conf:1: expected", "4321"},
        BadCase{"file_set_twice", nullptr, file_with("password = 1\n#\npassword = 0x5555\n"),
                "pagerprog.conf:3: password is set a second time (first on line 1)", "5555"},
        BadCase{"file_unreadable", nullptr,
                [] {
                    ConfigFile f = missing_file();
                    f.state = ConfigFile::State::unreadable;
                    f.problem = "Permission denied";
                    return f;
                }(),
                "cannot read /home/u/.config/pagerprog/pagerprog.conf: Permission denied", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's folder by the XDG rules, through the environment the program
// reads (put back afterwards).
TEST(PasswordFilePath, FollowsXdgRules) {
    struct Case {
        const char* xdg; // null: unset
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/pagerprog/pagerprog.conf"},
        {nullptr, "/home/u", "/home/u/.config/pagerprog/pagerprog.conf"},
        {"", "/home/u", "/home/u/.config/pagerprog/pagerprog.conf"},
        {"relative/dir", "/home/u", "/home/u/.config/pagerprog/pagerprog.conf"},
        {"/cfg", "", "/cfg/pagerprog/pagerprog.conf"},
        // A relative XDG_CONFIG_HOME names no folder: it would be read under
        // the working directory.
        {"cfg", "/home/u", "/home/u/.config/pagerprog/pagerprog.conf"},
    };
    const test::ScopedEnv xdg("XDG_CONFIG_HOME"), home("HOME"); // given back at the end
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(password_file_path(), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << c.home;
    }
}

// A scratch config directory, removed afterwards.
class ConfigDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pagerprog-pw-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(mkdir((dir + "/pagerprog").c_str(), 0700), 0);
        conf = dir + "/pagerprog/pagerprog.conf";
    }
    void TearDown() override {
        std::remove(conf.c_str());
        rmdir((dir + "/pagerprog").c_str());
        rmdir(dir.c_str());
    }
    void write_conf(const std::string& text) { std::ofstream(conf) << text; }

    // The env words that point the program at this config directory.
    std::string here() const { return "XDG_CONFIG_HOME='" + dir + "'"; }

    // Runs the built program with the given env words (PAGERPROG_PASSWORD
    // unset before them), started in `folder` when one is given; returns its
    // exit status and its stderr.
    std::pair<int, std::string> run_binary(const std::string& env, const std::string& folder = "") {
        // Input and output are no terminal: an empty pipe and a file here.
        const std::string err = dir + "/stderr", out = dir + "/stdout";
        const std::string cmd = (folder.empty() ? "" : "cd '" + folder + "' && ") +
                                ": | env -u PAGERPROG_PASSWORD " + env +
                                " '" PAGERPROG_BINARY "' --simulate >'" + out + "' 2>'" + err + "'";
        const int st = std::system(cmd.c_str());
        std::ifstream in(err);
        std::stringstream ss;
        ss << in.rdbuf();
        std::remove(err.c_str());
        std::remove(out.c_str());
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ss.str()};
    }

    std::string dir, conf;
};

TEST_F(ConfigDir, ReadsTheFileOrFindsItMissing) {
    EXPECT_EQ(read_config_file(conf).state, ConfigFile::State::missing);
    EXPECT_EQ(read_config_file("").state, ConfigFile::State::missing);
    write_conf("password = 0x0BAD\n");
    ConfigFile f = read_config_file(conf);
    EXPECT_EQ(f.state, ConfigFile::State::read);
    EXPECT_EQ(f.contents, "password = 0x0BAD\n");
    // A directory where the file should be cannot be read.
    ConfigFile d = read_config_file(dir);
    EXPECT_EQ(d.state, ConfigFile::State::unreadable);
    EXPECT_FALSE(d.problem.empty());
}

TEST_F(ConfigDir, AFifoInThePlaceOfTheFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    ConfigFile f = read_config_file(conf); // would block for a writer if opened plainly
    EXPECT_EQ(f.state, ConfigFile::State::unreadable);
    EXPECT_EQ(f.problem, "not a regular file");
    std::remove(conf.c_str());
}

// The program itself: a bad value ends it with status 2 and one line on
// stderr before the screen starts; a good one gets past the check (and then
// stops at the missing terminal, status 1).
TEST_F(ConfigDir, ProgramRefusesBadValuesBeforeTheScreen) {
    auto [st_env, err_env] = run_binary(here() + " PAGERPROG_PASSWORD=0x9F00D1");
    EXPECT_EQ(st_env, 2);
    EXPECT_NE(err_env.find("PAGERPROG_PASSWORD"), std::string::npos) << err_env;
    EXPECT_EQ(err_env.find("9F00D1"), std::string::npos) << err_env;
    EXPECT_EQ(std::count(err_env.begin(), err_env.end(), '\n'), 1) << err_env;

    write_conf("# mine\npassword = 0x9F00D1\n");
    auto [st_file, err_file] = run_binary(here());
    EXPECT_EQ(st_file, 2);
    EXPECT_NE(err_file.find(conf + ":2:"), std::string::npos) << err_file;
    EXPECT_EQ(err_file.find("9F00D1"), std::string::npos) << err_file;

    write_conf("password = 0x1234\n");
    auto [st_good, err_good] = run_binary(here());
    EXPECT_EQ(st_good, 1) << err_good;
    EXPECT_NE(err_good.find("terminal"), std::string::npos) << err_good;
    EXPECT_EQ(err_good.find("1234"), std::string::npos) << err_good;
}

// The program started in a folder that holds rel/.config/pagerprog/pagerprog.conf
// with a value it would refuse: with HOME=rel (and XDG_CONFIG_HOME unset or
// relative too) that file is none of its business, so the run gets past the
// password and stops at the missing terminal.
TEST_F(ConfigDir, ARelativeHomeReadsNothingUnderTheWorkingFolder) {
    const std::string rel = dir + "/rel";
    const std::string conf_dir = rel + "/.config/pagerprog";
    ASSERT_EQ(mkdir(rel.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((rel + "/.config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(conf_dir.c_str(), 0700), 0);
    const std::string bad = conf_dir + "/pagerprog.conf";
    std::ofstream(bad) << "password = 0x9F00D1\n"; // also where XDG_CONFIG_HOME=rel/.config leads

    for (const std::string config : {"-u XDG_CONFIG_HOME", "XDG_CONFIG_HOME=rel/.config"}) {
        auto [st, err] = run_binary(config + " HOME=rel", dir);
        EXPECT_EQ(st, 1) << config << ": " << err;
        EXPECT_EQ(err.find("pagerprog.conf"), std::string::npos) << config << ": " << err;
        EXPECT_NE(err.find("terminal"), std::string::npos) << config << ": " << err;
    }
    std::remove(bad.c_str());
    rmdir(conf_dir.c_str());
    rmdir((rel + "/.config").c_str());
    rmdir(rel.c_str());
}

TEST(PasswordSetting, ResetKeepsTheConfiguredWord) {
    const std::uint32_t saved = configured_password;
    configured_password = 0x0102;
    reset_settings();
    EXPECT_EQ(PassWord, 0x0102u);
    configured_password = saved;
    reset_settings();
    EXPECT_EQ(PassWord, saved);
}

} // namespace
} // namespace pager
