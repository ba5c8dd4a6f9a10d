// The AC limits of the pager's memory, for the two classes of 93C66-class
// parts a pager may carry: 5 V parts (fast) and low-voltage parts (slow),
// as their data sheets give them. Times in nanoseconds.
#pragma once

#include <cstdint>

namespace pager {

struct AcTiming {
    const char* name;
    std::uint32_t sk_high_ns;   // SK high time, minimum
    std::uint32_t sk_low_ns;    // SK low time, minimum
    std::uint32_t sk_period_ns; // 1 / fSK maximum
    std::uint32_t cs_setup_ns;  // CS high before the SK rise (tCSS)
    std::uint32_t cs_low_ns;    // CS low between instructions (tCS)
    std::uint32_t di_setup_ns;  // DI steady before the SK rise (tDIS)
    std::uint32_t di_hold_ns;   // DI steady after the SK rise (tDIH)
    std::uint32_t pd_ns;        // SK rise to DO valid (tPD)
    std::uint32_t sv_ns;        // CS rise to the status valid on DO (tSV)
    std::uint32_t write_cycle_max_ns; // tWC
};

inline constexpr AcTiming fast_part{"fast", 250, 250, 500, 50, 250, 100, 100, 250, 250, 10'000'000};
inline constexpr AcTiming slow_part{"slow",  1000, 1000, 4000,  200, 1000,
                                    400,     400,  2000, 1000, 15'000'000};

} // namespace pager
