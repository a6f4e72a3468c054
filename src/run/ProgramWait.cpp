/*
 * Tells the waiting caller how many milliseconds to sleep before its next look, logging any
 * still-waiting mark passed meanwhile; 0 means the deadline has come.
 */
#include "run/ProgramWait.h"

uint32_t CProgramWait::NextWaitMs() {
    // Unsigned differences: right across the wrap of the tick count.
    uint32_t nNow = m_clock.GetTickCount();
    uint32_t nWaited = nNow - m_nStart;
    if (nWaited >= m_nReported + kStillWaitingMs) {
        // Rounding down merges missed marks: 11 minutes logs 10, then sleeps 4.
        m_nReported = nWaited - nWaited % kStillWaitingMs;
        m_log.Record(RunEventKind::StillWaiting, m_pszProgram, nullptr, m_nReported / 60000u);
    }
    uint32_t nNext = m_nReported + kStillWaitingMs - nWaited;
    if (m_pDeadline != nullptr) {
        uint32_t nLeft = m_pDeadline->LeftMs(nNow);
        if (nLeft == 0)
            return 0;
        if (nLeft < nNext)
            nNext = nLeft;
    }
    return nNext;
}
