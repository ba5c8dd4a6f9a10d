// The default search over the adapter rows, with rows of fake programmers:
// one found is the one to use, two are named each with the option that picks
// it, none found says what every row looked for; each row gets the
// configuration's texts of its own name, and a row without a search (or
// without an adapter at all) takes no part.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "backend/search.h"

namespace pager::test {
namespace {

// What the fake rows find this time, and the texts each was handed.
std::vector<SearchHit> alpha_plugged, beta_plugged;
std::vector<std::string> alpha_named, beta_named;

SearchResult alpha_search(std::span<const std::string> named) {
    alpha_named.assign(named.begin(), named.end());
    return {alpha_plugged, "an Alpha programmer (1111:2222)", {"an Alpha in its serial mode"}, {}};
}
// Beta counts only chips whose ids are named, as an FTDI chip does.
SearchResult beta_search(std::span<const std::string> named) {
    beta_named.assign(named.begin(), named.end());
    SearchResult r;
    if (named.empty()) return r;
    r.looked_for = "a Beta chip " + named.front();
    r.hits = beta_plugged;
    r.problems = {"Beta chips: cannot reach USB"};
    return r;
}
std::unique_ptr<BackEndSettings> no_settings() {
    return std::make_unique<BackEndSettings>();
}

constexpr AdapterRow alpha_row{"alpha", "--adapter=alpha", nullptr, nullptr, {}, alpha_search};
constexpr AdapterRow beta_row{"beta",     "--adapter=beta[:VID:PID]", nullptr, nullptr, {},
                              beta_search};
constexpr AdapterRow unsearched_row{"gamma", "--adapter=gamma", nullptr, nullptr, {}, nullptr};

BackEnd row(const char* name, const AdapterRow* adapter) {
    return BackEnd{name,    "--adapter", {},      adapter, no_settings, nullptr,
                   nullptr, nullptr,     nullptr, nullptr, nullptr};
}
const BackEnd ports = row("ports", nullptr);
const BackEnd alpha = row("alpha", &alpha_row);
const BackEnd beta = row("beta", &beta_row);
const BackEnd gamma_ = row("gamma", &unsearched_row);
const std::array<const BackEnd*, 4> rows{&ports, &alpha, &beta, &gamma_};

class Search : public ::testing::Test {
  protected:
    void SetUp() override {
        alpha_plugged.clear();
        beta_plugged.clear();
        alpha_named.clear();
        beta_named.clear();
    }
};

TEST_F(Search, OneFoundIsTheOneToUse) {
    alpha_plugged = {{"Alpha 1111:2222 at /dev/bus/usb/001/002", "alpha"}};
    const SearchOutcome s = search_programmers(rows, {});
    EXPECT_EQ(s.back_end, &alpha);
    EXPECT_EQ(s.found.adapter, "alpha");
    EXPECT_EQ(s.found.name, "Alpha 1111:2222 at /dev/bus/usb/001/002");
    EXPECT_EQ(s.looked_for, "an Alpha programmer (1111:2222)") << "beta named nothing";
    EXPECT_EQ(s.notes, std::vector<std::string>{"an Alpha in its serial mode"});
}

TEST_F(Search, EachRowGetsTheTextsOfItsOwnName) {
    const std::vector<std::string> named{"beta:3333:4444", "alpha:1111:5555", "betamax",
                                         "beta,serial=X"};
    beta_plugged = {
        {"Beta 3333:4444 serial B1 at /dev/bus/usb/001/003", "beta:3333:4444,serial=B1"}};
    const SearchOutcome s = search_programmers(rows, named);
    EXPECT_EQ(alpha_named, std::vector<std::string>{"alpha:1111:5555"});
    EXPECT_EQ(beta_named, (std::vector<std::string>{"beta:3333:4444", "beta,serial=X"}));
    EXPECT_EQ(s.back_end, &beta);
    EXPECT_EQ(s.found.adapter, "beta:3333:4444,serial=B1");
    EXPECT_EQ(s.problems, std::vector<std::string>{"Beta chips: cannot reach USB"});
}

TEST_F(Search, TwoFoundAreNamedEachWithItsOption) {
    alpha_plugged = {{"Alpha 1111:2222 at /dev/bus/usb/001/002", "alpha"}};
    beta_plugged = {{"Beta 3333:4444 at /dev/bus/usb/001/003", "beta:3333:4444"}};
    const SearchOutcome s = search_programmers(rows, std::vector<std::string>{"beta:3333:4444"});
    EXPECT_EQ(s.back_end, nullptr) << "no one of two is used";
    ASSERT_EQ(s.hits.size(), 2u);
    const std::vector<std::string> lines = several_found_lines(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2 USB programmers found and no adapter named; pick one with its option "
                        "(or adapter = ... in the configuration file):");
    EXPECT_EQ(lines[1], "--adapter=alpha for the Alpha 1111:2222 at /dev/bus/usb/001/002");
    EXPECT_EQ(lines[2], "--adapter=beta:3333:4444 for the Beta 3333:4444 at /dev/bus/usb/001/003");
}

TEST_F(Search, TwoOfTheSameIdsSayThatTheOptionTakesTheFirst) {
    alpha_plugged = {{"Alpha 1111:2222 at /dev/bus/usb/001/002", "alpha"},
                     {"Alpha 1111:2222 at /dev/bus/usb/001/005", "alpha"}};
    const std::vector<std::string> lines = several_found_lines(search_programmers(rows, {}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "--adapter=alpha for the Alpha 1111:2222 at /dev/bus/usb/001/005 (the first "
              "of 2 with these ids: unplug the others)");
}

TEST_F(Search, NoneFoundNamesWhatEveryRowLookedFor) {
    const SearchOutcome s = search_programmers(rows, std::vector<std::string>{"beta:3333:4444"});
    EXPECT_EQ(s.back_end, nullptr);
    EXPECT_TRUE(s.hits.empty());
    EXPECT_EQ(none_found_line(s, ""),
              "no adapter found: none answers on the parallel port, and no USB programmer is "
              "plugged in (looked for an Alpha programmer (1111:2222) or a Beta chip "
              "beta:3333:4444); connect one (and the pager), or name it with --port or --adapter");
    // No port could be tried at all: why, then the programmers looked for.
    EXPECT_EQ(none_found_line(s, "no parallel port support in the kernel"),
              "no parallel port support in the kernel; and no USB programmer is plugged in "
              "(looked for an Alpha programmer (1111:2222) or a Beta chip beta:3333:4444)");
}

} // namespace
} // namespace pager::test
