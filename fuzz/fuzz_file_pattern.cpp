// The batch's --simulate file name (one memory file per pager): a name that
// is taken gives, for pager k, what printf gives for it with k as the one
// argument, and two pagers of the batch never share a file when the name
// holds the number. A refused name is one line naming --simulate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sim/backend.h"

using namespace pager;

namespace {
// The pagers' numbers to try: the first, where the digits grow, and large.
constexpr unsigned numbers[] = {1, 2, 9, 10, 99, 100, 12345, 999999999, 2147483647};

std::string printf_name(const std::string& pattern, unsigned k) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), int(k));
    std::vector<char> out(std::size_t(n) + 1);
    std::snprintf(out.data(), out.size(), pattern.c_str(), int(k));
#pragma clang diagnostic pop
    return std::string(out.data(), std::size_t(n));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256) return -1;
    const std::string pattern(reinterpret_cast<const char*>(data), size);
    const std::string error = check_file_pattern(pattern);
    if (!error.empty()) {
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        FUZZ_CHECK(error.rfind("--simulate", 0) == 0);
        return 0;
    }
    const bool numbered = pattern.find('%') != std::string::npos;
    std::vector<std::string> names;
    for (const unsigned k : numbers) {
        const std::string name = file_for_pager(pattern, k);
        // printf stops at a NUL; the name keeps what follows it.
        if (pattern.find('\0') == std::string::npos) FUZZ_CHECK(name == printf_name(pattern, k));
        if (!numbered) FUZZ_CHECK(name == pattern);
        for (const std::string& other : names)
            FUZZ_CHECK(!numbered || other != name);
        names.push_back(name);
    }
    return 0;
}
