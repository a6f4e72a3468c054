/*
 * Advances the simulated time and logs the sleep before afterSleep runs.
 */
#include "platform/sim/SimClock.h"

#include <string>

void SimClock::Sleep(uint32_t nMilliseconds) {
    nNow += nMilliseconds;
    m_log.push_back("sleep " + std::to_string(nMilliseconds));
    if (afterSleep)
        afterSleep();
}
