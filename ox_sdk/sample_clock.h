// Comparing two readings of the 32-bit sample clock. The clock wraps after
// 2^32 samples (27 hours at 44.1 kHz, 93 minutes at 768 kHz), so two clocks
// are compared by their signed distance, as serial numbers are: a clock comes
// before another when it lies less than 2^31 samples behind it, whether or
// not the clock wrapped in between. For clocks that lie within 2^31 samples
// of each other and on the same side of the wrap this is the plain unsigned
// comparison.
#pragma once

#include <cstdint>

// Whether clock `a` comes before clock `b`.
inline bool ClockBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
