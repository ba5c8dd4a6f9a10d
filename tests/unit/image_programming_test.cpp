// F1's and F4's work without the form: write_pager and read_pager against
// the simulated adapter and 93C66, with a console that has no keys, so any
// key read, wait or screen change would show.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "hw/hardware.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/programming.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/screen.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/scripted_console.h"

namespace pager::test {
namespace {

class Programming : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        set_console(&keys); // no keys: a key read would end the test with ScriptEnd
    }
    void TearDown() override {
        set_console(nullptr);
        set_ports(nullptr);
    }
    void plug(EepromFaults faults = {}, std::uint64_t unplug_after = 0) {
        mem.emplace(nullptr, faults, 50);
        SimAdapterOptions o;
        o.unplug_after = unplug_after;
        sim.emplace(o, &*mem);
        set_ports(&*sim);
        lptdata = 0x378;
        lptstat = 0x379;
        raise_upper_lines(); // the caller powers the pager
    }
    void set_greeting(const std::string& g) {
        for (std::size_t i = 0; i < welcome.size(); ++i)
            welcome[i] = std::uint8_t(i < g.size() ? g[i] : ' ');
    }
    std::string greeting() const { return std::string(welcome.begin(), welcome.end()); }
    void expect_no_form_work() {
        EXPECT_TRUE(keys.delays.empty()) << "no waits";
        EXPECT_EQ(keys.taken, 0u) << "no keys";
        EXPECT_EQ(keys.bells, 0);
        for (int r = 1; r <= 25; ++r)
            ASSERT_EQ(screen().row_text(r), std::string(80, ' ')) << "row " << r;
    }

    ScriptedConsole keys;
    std::optional<Eeprom93C66> mem;
    std::optional<SimAdapter> sim;
};

TEST_F(Programming, WriteThenReadBringsEverySettingBack) {
    plug();
    code.addressA = 1234567;
    code.addressD = 8;
    addressE = 2097151;
    Frequncy = 152000;
    set_greeting("HELLO PAGER");
    const WriteOutcome w = write_pager();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.first_bad, -1);
    EXPECT_EQ(w.bad_words, 0);
    for (int n = 0; n < hw::words; ++n)
        ASSERT_EQ(mem->word(unsigned(n)), eeprom[std::size_t(n)] & hw::word_mask) << "word " << n;
    EXPECT_EQ(mem->word(word::marker2), valid_marker);

    // A fresh program reads it back.
    const Words written = eeprom;
    reset_all();
    lptdata = 0x378;
    lptstat = 0x379;
    raise_upper_lines();
    EXPECT_EQ(read_pager(), ReadOutcome::ok);
    EXPECT_EQ(eeprom, written);
    EXPECT_EQ(code.addressA, 1234567u);
    EXPECT_EQ(code.addressD, 8u);
    EXPECT_EQ(addressE, 2097151u);
    EXPECT_EQ(greeting(), "HELLO PAGER     ");
    EXPECT_EQ(sim->data(), 0) << "read_pager leaves the port cleared";
    expect_no_form_work();
}

TEST_F(Programming, WriteNamesTheWordsThatDidNotTake) {
    plug(EepromFaults{false, {17, 200}});
    eeprom[17] = 0; // so that neither stuck word happens to hold what is sent
    const WriteOutcome w = write_pager();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.first_bad, 17);
    EXPECT_EQ(w.bad_words, 2);
    expect_no_form_work();
}

TEST_F(Programming, BlankPagerIsRefusedAndTheSettingsStay) {
    plug(); // a blank part: every word 0xFFFF
    code.addressB = 4242;
    set_greeting("KEEP ME");
    EXPECT_EQ(read_pager(), ReadOutcome::no_pager_image);
    EXPECT_EQ(code.addressB, 4242u);
    EXPECT_EQ(greeting(), "KEEP ME         ");
    expect_no_form_work();
}

TEST_F(Programming, AdapterPulledDuringTheReadIsRefused) {
    plug();
    code.addressC = 777;
    ASSERT_TRUE(write_pager().ok);
    // The same pager behind an adapter that is pulled half-way through the
    // read (a whole read takes some 40000 port accesses).
    SimAdapterOptions o;
    o.unplug_after = 20000;
    sim.emplace(o, &*mem);
    set_ports(&*sim);
    code.addressC = 1;
    EXPECT_EQ(read_pager(), ReadOutcome::adapter_lost);
    EXPECT_EQ(code.addressC, 1u) << "nothing of a broken read is taken";
    expect_no_form_work();
}

// The commands' write and check: only the words asked for go out, and the
// check lists each word the pager does not hold, with both values.
TEST_F(Programming, WrittenWordsAreCheckedIntoAListOfDifferences) {
    plug(EepromFaults{false, {17, 200}});
    Words image{};
    for (std::uint32_t n = 0; n < hw::words; ++n)
        image[n] = (n * 0x0101u + 0x1234u) & 0xFFFF;
    std::vector<std::uint32_t> all(hw::words);
    for (std::uint32_t n = 0; n < hw::words; ++n)
        all[n] = n;
    ASSERT_TRUE(write_words(image, all));
    const Differences d = verify_words(image);
    ASSERT_EQ(d.size(), 2u);
    for (const auto& [k, word] : {std::pair{0u, 17u}, std::pair{1u, 200u}}) {
        EXPECT_EQ(d[k].word, word);
        EXPECT_EQ(d[k].held, 0xFFFFu) << "a stuck word keeps the blank part's content";
        EXPECT_EQ(d[k].wanted, image[word]);
    }

    // Words left out of a write keep what they held.
    Words second = image;
    second[3] ^= 0xFFFF;
    second[4] ^= 0xFFFF;
    ASSERT_TRUE(write_words(second, {3}));
    EXPECT_EQ(mem->word(3), second[3]);
    EXPECT_EQ(mem->word(4), image[4]);
    EXPECT_EQ(read_words()[4], image[4]);
    expect_no_form_work();
}

// An image and its profile go both ways: the profile of an image, applied
// over a blank pager's words, gives back the image's settings.
TEST_F(Programming, AProfileOfAnImageBuildsTheImageAgain) {
    code.addressA = 1234567;
    Frequncy = 152000;
    set_greeting("HELLO PAGER");
    fill_image();
    put_greeting_block();
    const Words written = eeprom;
    const auto profile = profile_from_image(written);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->values[1], "1234567");

    Words blank;
    blank.fill(0xFFFF);
    const Words rebuilt = image_from_profile(blank, false, *profile);
    const auto again = profile_from_image(rebuilt);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *profile);
    for (int n : {word::addressA, word::addressA + 1, word::marker, word::greeting})
        EXPECT_EQ(rebuilt[std::size_t(n)], written[std::size_t(n)]) << "word " << n;

    blank[word::marker] = 0;
    EXPECT_FALSE(profile_from_image(blank).has_value()) << "no marker, no profile";
}

} // namespace
} // namespace pager::test
