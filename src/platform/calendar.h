// The calendar time of a moment in UTC, as gmtime_r gives it (Windows names
// its thread-safe one gmtime_s, arguments swapped).
#pragma once

#include <ctime>

namespace pager {

inline std::tm utc_time(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm;
}

} // namespace pager
