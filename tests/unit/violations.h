// Every test that runs the simulated memory fails on a breach of its AC
// limits, at the moment it happens, unless the test expects breaches.
#pragma once

#include <cstdint>

namespace pager::test {

// While one is in scope, breaches are counted instead of failing the test.
class ExpectViolations {
  public:
    ExpectViolations();
    ~ExpectViolations();
    ExpectViolations(const ExpectViolations&) = delete;
    ExpectViolations& operator=(const ExpectViolations&) = delete;
    std::uint64_t seen() const; // breaches since the scope began
};

} // namespace pager::test
