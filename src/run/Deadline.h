#pragma once
// The run's /timeout: the tick count it began at and how long it may last.
// What is left is counted from the start as an unsigned difference, right
// across the wrap of the tick count, so every length below the tick count's
// 49.7 days holds whole. A deadline kept as a tick count and compared with
// the clock's as a signed difference would be taken as passed for any
// length past 2^31 ms (24.8 days, /timeout 35792 and up).
#include <cstdint>

struct RunDeadline {
    uint32_t nStart = 0;
    uint32_t nLengthMs = 0;

    // The milliseconds left at nNow, 0 once the deadline has passed.
    uint32_t LeftMs(uint32_t nNow) const {
        uint32_t nElapsed = nNow - nStart;
        return nElapsed >= nLengthMs ? 0 : nLengthMs - nElapsed;
    }
    bool Passed(uint32_t nNow) const { return LeftMs(nNow) == 0; }
};
