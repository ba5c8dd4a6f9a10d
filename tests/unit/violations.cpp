/*
 * Turns each limit breach of the simulated memory into a test failure or, while an
 * ExpectViolations is in scope, into a count; a static object hooks this up during static
 * initialisation.
 */
#include "violations.h"

#include <gtest/gtest.h>

#include "sim/eeprom93c66.h"

namespace pager::test {

namespace {
int expecting = 0;
std::uint64_t expected = 0;
int reported = 0; // in the running test: a flood of them says no more

void observe(Violation v, std::uint64_t at_ns) {
    if (expecting) {
        ++expected;
        return;
    }
    // ADD_FAILURE marks the test failed but lets it run on, so from the fourth breach only the
    // counter moves.
    if (reported++ < 3)
        ADD_FAILURE() << "the simulated memory's " << violation_name(v) << " limit was broken at "
                      << at_ns << " ns of bus time";
}

class PerTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        reported = 0;
        expecting = 0;
        expected = 0;
    }
};

struct Install {
    Install() {
        set_violation_observer(observe);
        ::testing::UnitTest::GetInstance()->listeners().Append(new PerTest);
    }
} install;
} // namespace

ExpectViolations::ExpectViolations() {
    ++expecting;
    expected = 0;
}
ExpectViolations::~ExpectViolations() {
    --expecting;
}
std::uint64_t ExpectViolations::seen() const {
    return expected;
}

} // namespace pager::test
