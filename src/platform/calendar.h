// The calendar time of a moment in UTC, as gmtime_r gives it (Windows names
// its thread-safe one gmtime_s, arguments swapped), in local time, and back.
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

// The same in the machine's own time zone.
inline std::tm local_time(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

// The moment of a calendar time in UTC (timegm; Windows: _mkgmtime).
inline std::time_t utc_moment(std::tm tm) {
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

} // namespace pager
